// Contacts view search figures of the page in Chromium, over a CardDAV book of 10,000 contacts
// that the bridge stand-in answers as the native side does, "mar" typed key by key:
//   contacts_search_keystroke_ms: the median from the debounced search to the painted grid;
//   contacts_search_ratio: against the same filter over plain objects, same run;
//   contacts_index_search_ms: the median search of a contacts index of as many rows.
// ZELVO_BENCH_SCALE (default 1) shrinks the book for a quick run.
import { mailSession } from "../../web/tests/browser/support/mailSession";

const scale = Number(process.env.ZELVO_BENCH_SCALE ?? "1");
const CONTACTS = Math.round(10_000 * scale);
const ROUNDS = Math.max(3, Math.round(7 * scale));
const TYPED = ["m", "ma", "mar"];
const BOOK = "https://dav.bench.test/addressbooks/alice/contacts/";
const FIRST = ["Maria", "Marek", "Anna", "Jonas", "Lena", "Tom", "Omar", "Tamara"];

const session = mailSession({
  driver: "/tests/browser/contacts/searchBenchDriver.ts",
  sqlJs: true,
});

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] as number;
};

const typed = (label: string, value: string) => ({ label, value });

function contact(i: number) {
  const first = FIRST[i % FIRST.length] as string;
  return {
    uid: `bench-${i}`,
    addressbook_id: BOOK,
    full_name: `${first} Person${i}`,
    first_name: first,
    last_name: `Person${i}`,
    middle_name: "",
    name_prefix: "",
    name_suffix: "",
    nickname: "",
    emails: [typed("work", `${first.toLowerCase()}.${i}@bench.test`)],
    phones: [typed("work", `+49 30 ${1000000 + i}`)],
    urls: [],
    impps: [],
    organization: i % 3 === 0 ? "Marlow Ltd" : "Example AG",
    department: "",
    title: "",
    addresses: [],
    birthday: null,
    anniversary: null,
    notes: "",
    categories: [],
    x509_base64: "",
    photo: "",
    vcard_raw: "",
    etag: `"${i}"`,
  };
}

it("contacts search", async () => {
  const book = Array.from({ length: CONTACTS }, (_, i) => contact(i));
  const p = await session.signedIn({
    viewport: { width: 1400, height: 900 },
    answers: {
      carddav_get_addressbooks: {
        value: [{ id: BOOK, name: "Bench", writable: true }],
      },
      carddav_get_contacts: { value: book },
    },
  });
  await p.call("mountContacts");
  await p.page.waitForSelector('.contacts-folder[data-path="Contacts"]');
  const shown = await p.call<{ count: number }>(
    "showBook",
    {
      id: "bench",
      name: "Bench account",
      account_type: "standard",
      email: "alice@bench.test",
      imap_host: "imap.bench.test",
      carddav_url: "https://dav.bench.test/",
    },
    BOOK,
  );
  if (shown.count !== CONTACTS)
    throw new Error(`the book shows ${shown.count} of ${CONTACTS} contacts`);

  const keystrokes: number[] = [];
  const plain: number[] = [];
  for (let r = 0; r < ROUNDS; r += 1) {
    for (const text of TYPED) {
      keystrokes.push(
        (await p.call<{ ms: number }>("searchTimed", text)).ms,
      );
      plain.push(await p.call<number>("plainFilterMs", text));
    }
    await p.call("searchTimed", "");
  }
  const last = await p.call<{ shown: number }>("searchTimed", "mar");
  if (last.shown === 0) throw new Error('"mar" finds no contact');
  const index = await p.call<{ ms: number; found: number }>(
    "indexSearchMs",
    CONTACTS,
    // the index matches whole words, as the mail index does
    "maria",
    ROUNDS * 3,
  );
  if (index.found === 0) throw new Error('"maria" finds no row of the index');
  console.log(`contacts_search_contacts: ${CONTACTS}`);
  console.log(`contacts_search_keystroke_ms: ${median(keystrokes).toFixed(1)}`);
  console.log(
    `contacts_search_ratio: ${(median(keystrokes) / Math.max(median(plain), 0.01)).toFixed(2)}`,
  );
  console.log(`contacts_index_search_ms: ${index.ms.toFixed(2)}`);
  console.log(`contacts_index_search_found: ${index.found}`);
});
