import { describe, expect, it, vi } from 'vitest';
import { webcrypto } from 'node:crypto';
import { decryptSiteArchive, encryptSiteArchive } from './site-archive';

const password = 'correct horse battery';
const iterations = 100_000;
const cryptoImpl = webcrypto as unknown as Crypto;
const bundle = {
  version: 1,
  manifest: { version: 1, entry: 'index.html' },
  files: [
    { path: 'index.html', mime: 'text/html; charset=utf-8', content: '<p>Héllo</p>' },
    { path: 'img/a b.png', mime: 'image/png', content: new Uint8Array([0, 255, 7]) },
  ],
};

/** An envelope around any contents, for the checks made after decryption. */
async function sealed(contents: unknown) {
  const salt = new Uint8Array(16).fill(1);
  const iv = new Uint8Array(12).fill(2);
  const material = await webcrypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  const key = await webcrypto.subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, material, { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
  const ciphertext = new Uint8Array(await webcrypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(JSON.stringify(contents))));
  const b64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');
  return { version: 1, algorithm: 'AES-256-GCM', keyDerivation: 'PBKDF2-SHA-256', iterations, salt: b64(salt), iv: b64(iv), ciphertext: b64(ciphertext) };
}

describe('encrypted site archives', () => {
  it('restore the bytes and text they sealed', async () => {
    const envelope = await encryptSiteArchive(bundle, password, { cryptoImpl, iterations });
    expect(Object.keys(envelope)).toEqual(['version', 'algorithm', 'keyDerivation', 'iterations', 'salt', 'iv', 'ciphertext']);
    expect(envelope).toMatchObject({ version: 1, algorithm: 'AES-256-GCM', keyDerivation: 'PBKDF2-SHA-256', iterations });
    expect(Buffer.from(envelope.salt, 'base64')).toHaveLength(16);
    expect(Buffer.from(envelope.iv, 'base64')).toHaveLength(12);
    const restored = await decryptSiteArchive(JSON.parse(JSON.stringify(envelope)), password, { cryptoImpl });
    expect(restored).toEqual({
      version: 1,
      manifest: bundle.manifest,
      files: [
        { path: 'img/a b.png', mime: 'image/png', content: new Uint8Array([0, 255, 7]) },
        { path: 'index.html', mime: 'text/html; charset=utf-8', content: '<p>Héllo</p>' },
      ],
    });
  });

  it('seal the same site into the same text for a given salt and nonce', async () => {
    const options = { cryptoImpl, iterations, salt: new Uint8Array(16), iv: new Uint8Array(12) };
    const reordered = { ...bundle, files: [...bundle.files].reverse() };
    expect(await encryptSiteArchive(reordered, password, options)).toEqual(await encryptSiteArchive(bundle, password, options));
  });

  it('fail inside Web Crypto with a wrong password', async () => {
    const envelope = await encryptSiteArchive(bundle, password, { cryptoImpl, iterations });
    await expect(decryptSiteArchive(envelope, `${password}!`, { cryptoImpl })).rejects.toMatchObject({ name: 'OperationError' });
  });

  it('refuse bad settings before any key is derived', async () => {
    const deriveKey = vi.fn();
    const watched = { getRandomValues: cryptoImpl.getRandomValues.bind(cryptoImpl), subtle: { ...cryptoImpl.subtle, deriveKey, importKey: deriveKey } } as unknown as Crypto;
    const envelope = await encryptSiteArchive(bundle, password, { cryptoImpl, iterations });
    const cases: [() => Promise<unknown>, string][] = [
      [() => decryptSiteArchive({ ...envelope, iterations: 99_999 }, password, { cryptoImpl: watched }), 'Expected a number between 100000 and 10000000'],
      [() => decryptSiteArchive({ ...envelope, iterations: undefined }, password, { cryptoImpl: watched }), 'Expected a number between 100000 and 10000000'],
      [() => decryptSiteArchive({ ...envelope, algorithm: 'AES-128-GCM' }, password, { cryptoImpl: watched }), 'Encrypted publishing envelope is unsupported'],
      [() => decryptSiteArchive(envelope, 'short', { cryptoImpl: watched }), 'Publishing password must contain at least 12 characters'],
      [() => decryptSiteArchive({ ...envelope, iv: 'AAAA' }, password, { cryptoImpl: watched }), 'Encryption salt or IV is invalid'],
      [() => encryptSiteArchive(bundle, password, { cryptoImpl: watched, iterations, salt: new Uint8Array(15) }), 'Encryption salt or IV is invalid'],
      [() => encryptSiteArchive(bundle, password, { cryptoImpl: watched, iterations, iv: new Uint8Array(16) }), 'Encryption salt or IV is invalid'],
      [() => encryptSiteArchive(bundle, password, { cryptoImpl: watched, iterations: 10_000_001 }), 'Expected a number between 100000 and 10000000'],
      [() => encryptSiteArchive(bundle, 'a\u0000'.repeat(8), { cryptoImpl: watched }), 'Publishing password must contain at least 12 characters'],
      [() => encryptSiteArchive({ files: 'x' }, password, { cryptoImpl: watched, iterations }), 'Publishing bundle is invalid'],
      [() => encryptSiteArchive({ files: [{ path: '../x' }] }, password, { cryptoImpl: watched, iterations }), 'Bundle path must not traverse folders'],
      [() => encryptSiteArchive(bundle, password, { cryptoImpl: {} as Crypto }), 'Web Crypto is not available'],
    ];
    for (const [call, message] of cases) await expect(call()).rejects.toThrow(new Error(message));
    expect(deriveKey).not.toHaveBeenCalled();
  });

  it.each([
    [{ version: 2, files: [{ path: 'a', encoding: 'utf8', content: '' }] }, 'Encrypted site contents are invalid'],
    [{ version: 1, files: [] }, 'Encrypted site contents are invalid'],
    [{ version: 1, files: [{ path: 'a', encoding: 'hex', content: '00' }] }, 'Encrypted site file is invalid'],
    [{ version: 1, files: [{ path: 'a', encoding: 'utf8', content: 7 }] }, 'Encrypted site file is invalid'],
    [{ version: 1, files: [{ path: 'a#b', encoding: 'utf8', content: '' }] }, 'Bundle path contains unsafe characters'],
    [{ version: 1, files: [{ path: 'A.html', encoding: 'utf8', content: '' }, { path: 'a.html', encoding: 'utf8', content: '' }] }, 'Encrypted site contains duplicate file paths'],
    [{ version: 1, files: [{ path: 'a', encoding: 'base64', content: 'AAE' }] }, 'Encrypted site binary content is invalid'],
    [{ version: 1, files: [{ path: 'a', encoding: 'base64', content: 'AB==' }] }, 'Encrypted site binary content is invalid'],
    [{ version: 1, files: [{ path: 'a/b', encoding: 'utf8', content: '' }, { path: 'a', encoding: 'utf8', content: '' }] }, 'Encrypted site file conflicts with a directory'],
  ])('refuse unsound contents (%#)', async (contents, message) => {
    await expect(decryptSiteArchive(await sealed(contents), password, { cryptoImpl })).rejects.toThrow(new Error(message));
  });
});
