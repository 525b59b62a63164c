// Line-break normalisation: the guard aligns texts with LF line breaks only
// and maps every normalised position back into the raw text.

export interface NormalizedText {
  /** The input with every CR LF pair and every lone CR replaced by one LF. */
  text: string;
  /** Entry k is the raw index just after the first k normalised characters; one entry more than `text`. */
  offsets: number[];
}

export function normalizeLineBreaks(raw: string): NormalizedText {
  const offsets = [0];
  let text = '';
  let index = 0;
  while (index < raw.length) {
    const char = raw[index];
    if (char === '\r') {
      index += raw[index + 1] === '\n' ? 2 : 1;
      text += '\n';
    } else {
      index += 1;
      text += char;
    }
    offsets.push(index);
  }
  return { text, offsets };
}

/** CR LF when the text holds more CR LF pairs than bare LF characters, else LF. */
export function dominantLineEnding(raw: string): '\r\n' | '\n' {
  let crlf = 0;
  let lf = 0;
  for (let index = 0; index < raw.length; index += 1) {
    if (raw[index] !== '\n') continue;
    if (raw[index - 1] === '\r') crlf += 1;
    else lf += 1;
  }
  return crlf > lf ? '\r\n' : '\n';
}

/** The number of LF characters at the very end of `text`. */
export function trailingLineFeeds(text: string): number {
  let count = 0;
  while (count < text.length && text[text.length - 1 - count] === '\n') count += 1;
  return count;
}
