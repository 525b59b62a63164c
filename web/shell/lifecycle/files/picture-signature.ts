// Whether a file's bytes begin like the picture type its name says. A key
// file renamed "diagram.png" is text, and is never turned into a picture.
// The desktop's shell checks the same signatures before it hands bytes over.

const ascii = (text: string) => [...text].map((char) => char.charCodeAt(0));

function beginsWith(bytes: Uint8Array, prefix: number[], at = 0): boolean {
  return bytes.length >= at + prefix.length && prefix.every((byte, index) => bytes[at + index] === byte);
}

// An ISO media file whose "ftyp" box names an AVIF brand, as major or compatible brand.
function isAvif(bytes: Uint8Array): boolean {
  if (!beginsWith(bytes, ascii('ftyp'), 4)) return false;
  const box = Math.min(((bytes[0] << 24) >>> 0) + (bytes[1] << 16) + (bytes[2] << 8) + bytes[3], bytes.length);
  for (let at = 8; at + 4 <= box; at += 4) {
    if (beginsWith(bytes, ascii('avif'), at) || beginsWith(bytes, ascii('avis'), at)) return true;
  }
  return false;
}

// XML text (an optional byte order mark and white space, then "<") with an
// <svg element near the start, and no NUL byte there.
function isSvg(bytes: Uint8Array): boolean {
  const head = bytes.subarray(0, 64 * 1024);
  if (head.includes(0)) return false;
  const text = new TextDecoder().decode(head).replace(/^\uFEFF/, '').trimStart();
  return text.startsWith('<') && text.includes('<svg');
}

const isPng = (bytes: Uint8Array) => beginsWith(bytes, [0x89, ...ascii('PNG\r\n'), 0x1a, 0x0a]);

const SIGNATURES: Readonly<Record<string, (bytes: Uint8Array) => boolean>> = {
  'image/png': isPng,
  'image/apng': isPng,
  'image/jpeg': (bytes) => beginsWith(bytes, [0xff, 0xd8, 0xff]),
  'image/gif': (bytes) => beginsWith(bytes, ascii('GIF87a')) || beginsWith(bytes, ascii('GIF89a')),
  'image/webp': (bytes) => beginsWith(bytes, ascii('RIFF')) && beginsWith(bytes, ascii('WEBP'), 8),
  'image/avif': isAvif,
  'image/bmp': (bytes) => beginsWith(bytes, ascii('BM')),
  'image/x-icon': (bytes) => beginsWith(bytes, [0, 0, 1, 0]),
  'image/svg+xml': isSvg,
};

/** Whether `bytes` begin like the picture type `mime` (PNG, JPEG, GIF, WebP, AVIF, BMP, icon; SVG as XML text). */
export function startsLikePicture(mime: string, bytes: Uint8Array): boolean {
  return SIGNATURES[mime]?.(bytes) ?? false;
}
