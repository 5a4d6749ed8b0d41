import { isKind } from '@/bridge/failure'
import { getVEXMOClient } from '@/protocol/client'
import { findVCard, profileFromVCard, vCardWithPhoto, type Profile } from './vcard'

export type { Profile } from './vcard'

const OWN_PROFILE = 'profile.vcf'

/** The profile file of another user. */
export function profileFileOf(user: string): string {
  return `~${user}/${OWN_PROFILE}`
}

const isMissing = (err: unknown): boolean => isKind(err, 'notFound', 'refused')

/**
 * Reads a profile vCard. Gives null when the file holds no vCard or does not exist (or may not be
 * read); rejects with the server's text on any other failure.
 */
export async function fetchProfile(fileName: string): Promise<Profile | null> {
  try {
    const { data } = await getVEXMOClient().request('fileRead', { type: 'vcard', fileName })
    const vCard = findVCard(data)
    return vCard ? profileFromVCard(vCard) : null
  } catch (err) {
    if (isMissing(err)) return null
    throw err
  }
}

async function readProfile(fileName: string): Promise<Profile | null> {
  try {
    return await fetchProfile(fileName)
  } catch (err) {
    console.warn(`[profile] read ${fileName} failed:`, err)
    return null
  }
}

/** The signed-in user's own profile, or null. */
export function readOwnProfile(): Promise<Profile | null> {
  return readProfile(OWN_PROFILE)
}

/** Another user's profile, or null (also for an empty user). */
export async function readProfileOf(user: string): Promise<Profile | null> {
  if (!user) return null
  return readProfile(profileFileOf(user))
}

/**
 * Sets the own profile photo (base64 JPEG), or removes it when given null. The rest of the vCard
 * is kept, so a profile that could not be read is not overwritten: that failure rejects.
 */
export async function writeOwnPhoto(photoBase64: string | null): Promise<void> {
  const own = await fetchProfile(OWN_PROFILE)
  const body = vCardWithPhoto(own?.rawXml ?? null, photoBase64)
  await getVEXMOClient().request('fileWrite', { type: 'vcard', fileName: OWN_PROFILE, body })
}
