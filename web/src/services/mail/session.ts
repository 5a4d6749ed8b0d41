// The signed-in user as the mail code needs it.
import { currentVEXMOClient } from '@/protocol/client'

export const getUserName = (): string => currentVEXMOClient()?.getUserName() ?? ''
