// A native calendar's colour as CSS takes it: "#" in front, "#RRGGBBAA" without its alpha, "#RGBA"
// with each digit doubled; anything else as given.
export function calendarColor(color: string | null | undefined): string | null {
  if (!color) return null
  const hashed = color.startsWith('#') ? color : `#${color}`
  if (hashed.length === 9) return hashed.slice(0, 7)
  if (hashed.length === 5) return `#${[...hashed.slice(1)].map((d) => d + d).join('')}`
  return hashed
}
