// A forgiving BibTeX reader: entries, @string macros, braced, quoted and
// bare values joined with "#". Broken entries are skipped, never fatal.

import type { BibliographyEntry } from './bibliography';

const MONTHS: [string, string][] = [
  ['jan', 'January'], ['feb', 'February'], ['mar', 'March'], ['apr', 'April'], ['may', 'May'], ['jun', 'June'],
  ['jul', 'July'], ['aug', 'August'], ['sep', 'September'], ['oct', 'October'], ['nov', 'November'], ['dec', 'December'],
];

const NAME = /[A-Za-z0-9_:.+/-]+/y;

class Reader {
  pos = 0;
  readonly macros = new Map<string, string>(MONTHS);
  constructor(readonly text: string) {}

  get char(): string {
    return this.text[this.pos] ?? '';
  }

  get done(): boolean {
    return this.pos >= this.text.length;
  }

  skipBlanks(): void {
    while (!this.done && /\s/.test(this.char)) this.pos += 1;
  }

  name(): string {
    NAME.lastIndex = this.pos;
    const match = NAME.exec(this.text);
    if (!match) return '';
    this.pos = NAME.lastIndex;
    return match[0];
  }

  // Moves past the delimiter that closes the current entry, counting nested
  // delimiters outside double quotes.
  skipToClose(open: string, close: string): void {
    let depth = 1;
    let quoted = false;
    while (!this.done) {
      const char = this.char;
      this.pos += char === '\\' ? 2 : 1;
      if (char === '"') quoted = !quoted;
      else if (!quoted && char === open) depth += 1;
      else if (!quoted && char === close && --depth === 0) return;
    }
  }

  // Moves to the next "," or to the entry's closing delimiter, without passing it.
  skipToComma(close: string): void {
    while (!this.done && this.char !== ',' && this.char !== close) {
      if (this.char === '{') this.delimited('}');
      else this.pos += 1;
    }
  }

  // Reads the value whose opening delimiter is at the current position, up to
  // `close` outside any inner braces; a backslash keeps the next character.
  delimited(close: '}' | '"'): string {
    const start = this.pos + 1;
    let depth = 0;
    this.pos += 1;
    while (!this.done) {
      const char = this.char;
      if (char === '\\') {
        this.pos += 2;
        continue;
      }
      this.pos += 1;
      if (char === close && depth <= 0) return this.text.slice(start, this.pos - 1);
      if (char === '{') depth += 1;
      else if (char === '}') depth -= 1;
    }
    return this.text.slice(start);
  }

  value(close: string): string {
    const parts: string[] = [];
    for (;;) {
      this.skipBlanks();
      if (this.char === '{') parts.push(this.delimited('}'));
      else if (this.char === '"') parts.push(this.delimited('"'));
      else {
        const start = this.pos;
        while (!this.done && !/[\s,#]/.test(this.char) && this.char !== close) this.pos += 1;
        const word = this.text.slice(start, this.pos);
        parts.push(this.macros.get(word.toLowerCase()) ?? word);
      }
      this.skipBlanks();
      if (this.char !== '#') return parts.join('');
      this.pos += 1;
    }
  }
}

function readEntry(reader: Reader, type: string, open: string, close: string): BibliographyEntry | null {
  const keyStart = reader.pos;
  while (!reader.done && reader.char !== ',' && reader.char !== close) reader.pos += 1;
  const key = reader.text.slice(keyStart, reader.pos).trim();
  if (!key || reader.char !== ',') {
    if (reader.char === close) reader.pos += 1;
    else reader.skipToClose(open, close);
    return null;
  }
  const fields: Record<string, string> = {};
  while (!reader.done) {
    reader.skipBlanks();
    if (reader.char === ',') {
      reader.pos += 1;
      continue;
    }
    if (reader.char === close) {
      reader.pos += 1;
      break;
    }
    const name = reader.name().toLowerCase();
    reader.skipBlanks();
    if (!name || reader.char !== '=') {
      if (!name) reader.pos += 1;
      reader.skipToComma(close);
      continue;
    }
    reader.pos += 1;
    fields[name] = reader.value(close);
  }
  return { type, key, fields };
}

/** Reads the entries of a BibTeX text in order; malformed entries are left out. */
export function parseBibtex(text: string): BibliographyEntry[] {
  const reader = new Reader(text);
  const entries: BibliographyEntry[] = [];
  while (!reader.done) {
    const char = reader.char;
    if (char === '%') {
      while (!reader.done && reader.char !== '\n') reader.pos += 1;
      continue;
    }
    reader.pos += 1;
    if (char !== '@') continue;
    const type = reader.name().toLowerCase();
    reader.skipBlanks();
    const open = reader.char;
    if (!type || (open !== '{' && open !== '(')) continue;
    const close = open === '{' ? '}' : ')';
    reader.pos += 1;
    if (type === 'comment' || type === 'preamble') {
      reader.skipToClose(open, close);
    } else if (type === 'string') {
      reader.skipBlanks();
      const name = reader.name().toLowerCase();
      reader.skipBlanks();
      if (name && reader.char === '=') {
        reader.pos += 1;
        reader.macros.set(name, reader.value(close));
      }
      reader.skipToClose(open, close);
    } else {
      const entry = readEntry(reader, type, open, close);
      if (entry) entries.push(entry);
    }
  }
  return entries;
}
