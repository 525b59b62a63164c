// Data URLs back to bytes.

export interface DecodedDataUrl {
  mime: string;
  bytes: Uint8Array<ArrayBuffer>;
}

const DATA_URL = /^data:([^,]*?)(;base64)?,([\s\S]*)$/i;

/** Percent-decoding byte by byte; every other character gives its code modulo 256. */
function percentBytes(data: string): Uint8Array<ArrayBuffer> {
  const bytes: number[] = [];
  for (let index = 0; index < data.length; index += 1) {
    const hex = data[index] === '%' ? data.slice(index + 1, index + 3) : '';
    if (/^[0-9a-f]{2}$/i.test(hex)) {
      bytes.push(Number.parseInt(hex, 16));
      index += 2;
    } else {
      bytes.push(data.charCodeAt(index) % 256);
    }
  }
  return Uint8Array.from(bytes);
}

/**
 * The media type (default "application/octet-stream") and bytes of a data URL;
 * base64 data may span lines. Null for anything that is not a readable data URL.
 */
export function decodeDataUrl(url: string): DecodedDataUrl | null {
  const match = DATA_URL.exec(url);
  if (!match) return null;
  const [, mediaType, base64, data] = match;
  const mime = mediaType.trim() || 'application/octet-stream';
  if (!base64) return { mime, bytes: percentBytes(data) };
  try {
    const binary = atob(data.replace(/\s+/g, ''));
    return { mime, bytes: Uint8Array.from(binary, (character) => character.charCodeAt(0)) };
  } catch {
    return null;
  }
}
