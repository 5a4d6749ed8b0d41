export default {
  name: 'zelvo',
}
