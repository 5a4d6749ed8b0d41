export default {
  bytes: 'bytes',
  kb: 'KB',
  mb: 'MB',
  gb: 'GB',
}
