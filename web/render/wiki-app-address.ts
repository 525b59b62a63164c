// The address a wiki link carries inside the running app. Loaded, in the same
// tab or a new one, it starts the app on the note the link names, found as a
// click finds it: from the document the link was written in. Exported pages
// and sites give wiki links the address of the linked page instead.

const TARGET = 'wiki';
const FROM = 'from';

/** The wiki link read from an app address. */
export interface WikiAppLink {
  /** The link's target as written: "Note", "Folder/Note#Heading". */
  target: string;
  /** The document the link was written in; null when it had no path. */
  from: string | null;
}

/** The app's address of the wiki link to `target` written in the document at `from`, relative to the app's page: "?wiki=Note&from=…". */
export function wikiAppAddress(target: string, from: string | null): string {
  const query = new URLSearchParams({ [TARGET]: target });
  if (from) query.set(FROM, from);
  return `?${query}`;
}

/** The wiki link an app address (its query, "?wiki=…") names; null when it names none. */
export function readWikiAppAddress(search: string): WikiAppLink | null {
  const query = new URLSearchParams(search);
  const target = query.get(TARGET)?.trim();
  if (!target) return null;
  return { target, from: query.get(FROM) || null };
}

/** An address query without the wiki link it names; its other parameters stay ("?lang=de"). */
export function withoutWikiAppLink(search: string): string {
  const query = new URLSearchParams(search);
  query.delete(TARGET);
  query.delete(FROM);
  const rest = query.toString();
  return rest ? `?${rest}` : '';
}
