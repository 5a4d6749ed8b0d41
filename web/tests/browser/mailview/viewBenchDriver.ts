// Page side of the mail view benchmark (bench/mail_view): frame work while the list scrolls, and a
// click on a message until its body is painted, each against a bare page doing the least of it.
import { createApp, defineComponent, h, markRaw, nextTick } from 'vue'
import { RecycleScroller } from 'vue-virtual-scroller'
import 'vue-virtual-scroller/dist/vue-virtual-scroller.css'
import { frameDocument } from '@/services/sanitize/frameDocument'
import { sanitizeMailHtml } from '@/services/sanitize/sanitizeMail'
import { useMailStore } from '@/stores/mail'

export { signIn, mountView, fillRows } from './readerDriver'

const frame = () => new Promise<number>((r) => requestAnimationFrame(r))

/** The 95th percentile. */
const p95 = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))]!
const median = (values: number[]) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!

/**
 * Scrolls `selector` by `step` pixels a frame for `frames` frames and answers each frame's own
 * main-thread work: from the start of the frame's animation callbacks (ours runs first, before
 * the list's) until a message posted then is delivered, which is after the frame's style, layout
 * and paint. Also answers the plain intervals between frames.
 */
export async function scrollWork(selector: string, step: number, frames: number) {
  const el = document.querySelector<HTMLElement>(selector)
  if (!el) throw new Error(`no ${selector}`)
  el.scrollTop = 0
  await frame()
  await frame()
  const channel = new MessageChannel()
  const work: number[] = []
  const intervals: number[] = []
  let started = 0
  let last = 0
  await new Promise<void>((done) => {
    channel.port1.onmessage = () => {
      work.push(performance.now() - started)
      if (work.length >= frames) done()
    }
    const tick = (ts: number) => {
      if (last) intervals.push(ts - last)
      last = ts
      started = performance.now()
      if (work.length + 1 < frames) requestAnimationFrame(tick)
      el.scrollTop += step
      channel.port2.postMessage(null)
    }
    requestAnimationFrame(tick)
  })
  return { p95: p95(work.slice(5)), intervalP95: p95(intervals.slice(5)) }
}

/** A bare virtual list of `n` plain rows of the same height and buffer as the mail list's. */
export function mountBareList(n: number, rowHeight: number) {
  const items = markRaw(Array.from({ length: n }, (_, i) => markRaw({ id: i, text: `Row ${i}` })))
  const host = document.createElement('div')
  host.style.cssText = 'position:fixed;inset:0;display:flex;background:#fff'
  document.body.appendChild(host)
  const Bare = defineComponent(
    () => () =>
      h(
        RecycleScroller,
        {
          class: 'bare-scroller',
          style: 'flex:1;height:100%',
          items,
          itemSize: rowHeight,
          buffer: 25 * rowHeight,
          keyField: 'id',
        },
        {
          default: ({ item }: { item: { text: string } }) =>
            h('div', { class: 'bare-row' }, item.text),
        },
      ),
  )
  createApp(Bare).mount(host)
  return n
}

async function painted(doc: () => Document | null | undefined, marker: string): Promise<void> {
  while (!doc()?.querySelector(marker)) await frame()
  await frame()
  await frame()
}

/** Clicks the row of `subject`, then `other`, `times` times; answers the median time from a
 * click on `subject` to its body painted in the reading pane's frame. */
export async function openTimes(subject: string, other: string, times: number) {
  const row = (s: string) =>
    [...document.querySelectorAll<HTMLElement>('.mail-row')].find(
      (r) => r.getBoundingClientRect().bottom > 0 && r.textContent?.includes(s),
    )!
  const body = () =>
    document.querySelector<HTMLIFrameElement>('.mail-reader iframe.message-frame')?.contentDocument
  const mail = useMailStore()
  const out: number[] = []
  for (let i = 0; i < times; i += 1) {
    row(other).click()
    while (!document.querySelector('.mail-reader-subject')?.textContent?.includes(other))
      await frame()
    await frame()
    const t0 = performance.now()
    row(subject).click()
    await painted(body, '#first')
    out.push(performance.now() - t0)
    await nextTick()
  }
  return { median: median(out), cold: out[0]!, loaded: mail.selectedEmail?.htmlBody?.length ?? 0 }
}

/** The same HTML sanitized into a bare frame until painted, `times` times; the median. */
export async function bareOpenTimes(html: string, times: number) {
  const out: number[] = []
  for (let i = 0; i < times; i += 1) {
    const f = document.createElement('iframe')
    f.setAttribute('sandbox', 'allow-same-origin')
    f.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;border:0'
    const t0 = performance.now()
    f.srcdoc = frameDocument({
      body: sanitizeMailHtml(html),
      dark: false,
      serverOrigin: '',
      imagesAllowed: true,
    })
    document.body.appendChild(f)
    await painted(() => f.contentDocument, '#first')
    out.push(performance.now() - t0)
    f.remove()
  }
  return median(out)
}

/** The HTML body of the opened message. */
export function openedHtml() {
  return useMailStore().selectedEmail?.htmlBody ?? ''
}
