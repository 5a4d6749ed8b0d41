export default {
  jan: 'Jan',
  feb: 'Feb',
  mar: 'Mär',
  apr: 'Apr',
  may: 'Mai',
  jun: 'Jun',
  jul: 'Jul',
  aug: 'Aug',
  sep: 'Sep',
  oct: 'Okt',
  nov: 'Nov',
  dec: 'Dez',
}
