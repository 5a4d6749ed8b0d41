import { describe, expect, it } from 'vitest'
import { appConfirm, confirmRequest, settle } from '@/stores/confirm'

describe('appConfirm', () => {
  it('shows the request with default labels and settles with the answer', async () => {
    const answer = appConfirm('Delete?\nThis cannot be undone.')
    expect(confirmRequest.value).toMatchObject({
      message: 'Delete?\nThis cannot be undone.',
      okLabel: 'OK',
      cancelLabel: 'Cancel',
    })
    settle(true)
    await expect(answer).resolves.toBe(true)
    expect(confirmRequest.value).toBeNull()
  })

  it('settles a shown request with false when a newer one arrives', async () => {
    const first = appConfirm('first')
    const second = appConfirm('second', { okLabel: 'Remove', cancelLabel: 'Keep' })
    await expect(first).resolves.toBe(false)
    expect(confirmRequest.value).toMatchObject({ message: 'second', okLabel: 'Remove' })
    settle(true)
    await expect(second).resolves.toBe(true)
  })
})
