// A day as the interface language writes it ("17.12.2026" in German,
// "2026/12/17" in Chinese), and read back as the YYYY-MM-DD the daily note
// is made from. A date field would show the system's format, whatever the
// interface language.

const dayFormat = (locale: string) => new Intl.DateTimeFormat(locale, { year: 'numeric', month: '2-digit', day: '2-digit', timeZone: 'UTC' });

function utcDay(year: number, month: number, day: number): Date {
  const date = new Date(Date.UTC(2000, month - 1, day));
  // Years below 100 would be taken as 19xx.
  date.setUTCFullYear(year);
  return date;
}

/** "2026-12-17" written in `locale`'s short form; any other text is returned as it is. */
export function formatLocalDay(iso: string, locale: string): string {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso);
  if (!match) return iso;
  return dayFormat(locale).format(utcDay(Number(match[1]), Number(match[2]), Number(match[3])));
}

/**
 * The YYYY-MM-DD of a day typed in `locale`'s order of year, month and day
 * (any separators, a four-digit year); null when the text is not a real day.
 */
export function parseLocalDay(text: string, locale: string): string | null {
  const order = dayFormat(locale)
    .formatToParts(utcDay(2000, 11, 22))
    .map((part) => part.type)
    .filter((type) => type === 'year' || type === 'month' || type === 'day');
  const numbers = text.match(/\d+/g);
  if (!numbers || numbers.length !== 3 || order.length !== 3) return null;
  const value = Object.fromEntries(order.map((type, at) => [type, numbers[at]]));
  if (value.year.length !== 4) return null;
  const [year, month, day] = [Number(value.year), Number(value.month), Number(value.day)];
  const date = utcDay(year, month, day);
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return `${value.year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}
