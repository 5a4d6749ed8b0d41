// The files area's part of a session: the index and the sync cache start with it.
import { getVEXMOClient } from '@/protocol/client'
import { initFilesIndex, listenToPushes } from './filesIndex'
import { initFilesSync, listenToHub, requestSyncForFolder } from './filesSync'

export const filesSessionSteps = {
  startIndex: async (): Promise<void> => {
    listenToPushes()
    await initFilesIndex()
  },
  startSync: async (path: string): Promise<void> => {
    const client = getVEXMOClient()
    listenToHub()
    initFilesSync({
      notifyHttp: (operation, body) => client.hub.call(operation, body),
      account: client.getUserName(),
      sessionId: client.getSessionId(),
    })
    await requestSyncForFolder(path)
  },
}
