export default {
  bytes: 'Bytes',
  kb: 'KB',
  mb: 'MB',
  gb: 'GB',
}
