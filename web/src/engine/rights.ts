// Access rights and shared paths.
import { engine } from './loader'

export const parseRightsString = (rights: string): string => engine().parseRightsString(rights)
export const formatRights = (rights: string): string => engine().formatRights(rights)
export const hasRight = (rights: string, right: string): boolean => engine().hasRight(rights, right)
export const canRead = (rights: string): boolean => engine().canRead(rights)
export const canWrite = (rights: string): boolean => engine().canWrite(rights)
export const canDelete = (rights: string): boolean => engine().canDelete(rights)
export const isAdmin = (rights: string): boolean => engine().isAdmin(rights)
export const getPresetFromRights = (rights: string): string => engine().getPresetFromRights(rights)
export const getRightsFromPreset = (preset: string): string => engine().getRightsFromPreset(preset)
export const isSharedPath = (path: string): boolean => engine().isSharedPath(path)
export const getOwnerFromPath = (path: string): string => engine().getOwnerFromPath(path)
export const buildPublicUrl = (
  base: string,
  user: string,
  path: string,
  password: string,
): string => engine().buildPublicUrl(base, user, path, password)
export const buildViewerUrl = (
  base: string,
  user: string,
  path: string,
  password: string,
): string => engine().buildViewerUrl(base, user, path, password)
export const buildUploadUrl = (
  base: string,
  user: string,
  path: string,
  password: string,
): string => engine().buildUploadUrl(base, user, path, password)
