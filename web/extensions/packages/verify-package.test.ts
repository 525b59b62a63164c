// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { canonicalJson } from './canonical-json';
import { compareVersions } from './compare-versions';
import { packageErrorCode } from './package-error';
import { parsePackageText } from './package-text';
import { hashedPackage, manifestDigest, newSigningKey, signedPackage, testCrypto, testManifest } from './package-testing';
import { verifyExtensionPackage } from './verify-package';

const verify = (value: unknown, allowUnsigned = false) => verifyExtensionPackage(value, { crypto: testCrypto, allowUnsigned });

async function outcome(value: unknown, allowUnsigned = false): Promise<string> {
  try {
    const verified = await verify(value, allowUnsigned);
    return verified.verification.method;
  } catch (error) {
    return `${packageErrorCode(error)}: ${(error as Error).message}`;
  }
}

describe('canonicalJson', () => {
  it('sorts keys by code unit and writes no white space', () => {
    expect(canonicalJson({ b: [1, { d: null, c: 'x' }], a: true, B: 'é' })).toBe('{"B":"é","a":true,"b":[1,{"c":"x","d":null}]}');
  });
});

describe('the manifest digest', () => {
  const original = testManifest({ description: 'd'.repeat(500) });
  const HASH_FAILS = 'hash: The extension hash does not match its contents. The file may have been changed.';
  it.each([
    ['the id', { id: 'word-count-2' }, HASH_FAILS],
    ['the trimmed name', { name: 'Word counter' }, HASH_FAILS],
    ['the version', { version: '1.2.1' }, HASH_FAILS],
    ['the description within 500 characters', { description: `${'d'.repeat(499)}e` }, HASH_FAILS],
    ['the source', { source: 'void 1' }, HASH_FAILS],
    ['the capabilities', { capabilities: ['file.read'] }, HASH_FAILS],
    ['the description beyond 500 characters', { description: `${'d'.repeat(500)}more` }, 'hash'],
    ['blanks around the name', { name: '  Word count ' }, 'hash'],
    ['a repeated capability', { capabilities: ['file.read', 'command.register', 'file.read'] }, 'hash'],
    ['a field that is not the manifest\'s', { homepage: 'https://example.org' }, 'hash'],
  ])('changing %s after hashing gives %s', async (_name, edit, expected) => {
    const pkg = await hashedPackage(original);
    expect(await outcome({ ...pkg, manifest: { ...original, ...edit } })).toBe(expected);
  });

  it('does not depend on key order or white space in the file', async () => {
    const pkg = await hashedPackage(original);
    const reordered = Object.fromEntries(Object.entries(original).reverse());
    const text = JSON.stringify({ ...pkg, manifest: reordered }, null, 2);
    expect(await outcome(parsePackageText(text))).toBe('hash');
  });
});

describe('verifyExtensionPackage', () => {
  it('accepts every form of the integrity field', async () => {
    const manifest = testManifest();
    const digest = Buffer.from(await manifestDigest(manifest));
    const forms = [
      digest.toString('hex').toUpperCase(),
      `sha256-${digest.toString('base64url')}`,
      digest.toString('base64'),
      { algorithm: 'sha-256', digest: digest.toString('base64') },
      { algorithm: 'SHA256', digest: digest.toString('hex') },
    ];
    for (const integrity of forms) expect(await outcome({ format: 'brindlemar.extension/v1', manifest, integrity })).toBe('hash');
  });

  it.each([
    ['a list', [], 'package: Extension package must be an object'],
    ['another format', { format: 'other/v1', manifest: testManifest() }, 'format: Extension package format must be brindlemar.extension/v1'],
    ['a wrapped package without format', { manifest: testManifest() }, 'format: Extension package format must be brindlemar.extension/v1'],
    ['a bad manifest field', { manifest: testManifest({ version: '1' }), format: 'brindlemar.extension/v1' }, 'manifest: Plugin version must use semantic versioning'],
    ['another integrity algorithm', { ...testManifest(), integrity: { algorithm: 'SHA-512', digest: 'AA' } }, 'package: Package integrity algorithm must be SHA-256'],
    ['an empty digest', { ...testManifest(), integrity: 'sha256-' }, 'package: Package integrity digest is required'],
    ['a digest that is not base64', { ...testManifest(), integrity: 'not*base64' }, 'package: Package integrity digest is not valid base64'],
    ['an RSA signature', { ...testManifest(), signature: { algorithm: 'RS256' } }, 'signature: Package signatures must use Ed25519'],
    ['a key that is not base64', { ...testManifest(), signature: { algorithm: 'ed25519', publicKey: '%', value: '' } }, 'package: Package public key is not valid base64'],
    ['a key of the wrong size', { ...testManifest(), signature: { algorithm: 'ed25519', publicKey: 'AAAA', value: 'AAAA' } }, 'signature: The extension signing key is invalid'],
    ['neither signature nor hash', testManifest(), 'unsigned: This file is not signed and has no matching SHA-256 hash. Use Developer install only if you created or inspected it.'],
  ])('refuses %s', async (_name, value, expected) => {
    expect(await outcome(value)).toBe(expected);
  });

  it('takes a bare manifest without format, and an unsigned one only as a developer install', async () => {
    const verified = await verify(testManifest(), true);
    expect(verified.verification).toEqual({ method: 'developer', fingerprint: verified.packageDigest.slice(0, 22) });
    expect(verified.packageDigest).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(verified.package).toEqual({ format: 'brindlemar.extension/v1', manifest: verified.manifest });
  });

  it('verifies signatures by raw and SPKI keys, and names the key by its fingerprint', async () => {
    const key = await newSigningKey();
    const raw = await verify(await signedPackage(testManifest(), key, 'raw'));
    const spki = await verify(await signedPackage(testManifest(), key, 'spki'));
    expect(raw.verification).toMatchObject({ method: 'signature', publisher: 'Example Tools', keyId: 'k1' });
    expect(raw.verification.fingerprint).toMatch(/^[A-Za-z0-9+/]{22}$/);
    expect(spki.verification.fingerprint).not.toBe(raw.verification.fingerprint);
    expect(Object.isFrozen(raw) && Object.isFrozen(raw.manifest)).toBe(true);
  });

  it('imports an SPKI key the platform refuses by its raw bytes', async () => {
    const refusingSpki = {
      subtle: Object.assign(Object.create(testCrypto.subtle), {
        digest: testCrypto.subtle.digest.bind(testCrypto.subtle),
        verify: testCrypto.subtle.verify.bind(testCrypto.subtle),
        importKey: (format: string, ...rest: unknown[]) =>
          format === 'spki' ? Promise.reject(new DOMException('Key data is invalid', 'DataError')) : (testCrypto.subtle.importKey as (...args: unknown[]) => unknown)(format, ...rest),
      }),
    } as unknown as Crypto;
    const signed = await signedPackage(testManifest(), await newSigningKey(), 'spki');
    expect((await verifyExtensionPackage(signed, { crypto: refusingSpki })).verification.method).toBe('signature');
    const truncated = { ...signed, signature: { ...signed.signature, publicKey: signed.signature.publicKey.slice(0, 40) } };
    expect(await verifyExtensionPackage(truncated, { crypto: refusingSpki }).catch((error) => error.message)).toBe('The extension signing key is invalid');
  });

  it('checks a signature against the manifest, and a hash beside it as well', async () => {
    const key = await newSigningKey();
    const signed = await signedPackage(testManifest(), key);
    const { integrity } = await hashedPackage(testManifest());
    expect(await outcome({ ...signed, integrity })).toBe('signature');
    const wrongHash = (await hashedPackage(testManifest({ version: '9.9.9' }))).integrity;
    expect(await outcome({ ...signed, integrity: wrongHash })).toBe('hash: The extension hash does not match its contents. The file may have been changed.');
    expect(await outcome({ ...signed, manifest: testManifest({ source: 'steal()' }) })).toBe('signature: The extension signature does not match its contents');
    const other = await signedPackage(testManifest(), await newSigningKey());
    expect(await outcome({ ...signed, signature: { ...signed.signature, value: other.signature.value } })).toBe(
      'signature: The extension signature does not match its contents',
    );
  });

  it('says so when the platform cannot hash or verify', async () => {
    expect(await verifyExtensionPackage(await hashedPackage(testManifest()), { crypto: {} as Crypto }).catch((error) => `${error.code}: ${error.message}`)).toBe(
      'crypto: Secure package verification is unavailable on this device',
    );
    const noEd25519 = {
      subtle: {
        digest: testCrypto.subtle.digest.bind(testCrypto.subtle),
        verify: testCrypto.subtle.verify.bind(testCrypto.subtle),
        importKey: () => Promise.reject(new DOMException('Unrecognized name.', 'NotSupportedError')),
      },
    } as unknown as Crypto;
    const signed = await signedPackage(testManifest(), await newSigningKey());
    expect(await verifyExtensionPackage(signed, { crypto: noEd25519 }).catch((error) => `${error.code}: ${error.message}`)).toBe(
      'crypto: Signed package verification is unavailable on this device',
    );
  });
});

describe('parsePackageText', () => {
  it('needs text, and JSON text', () => {
    expect(() => parsePackageText('  ')).toThrow('Choose an extension package first.');
    expect(() => parsePackageText('{')).toThrow('The extension file is not valid JSON.');
    expect(parsePackageText('{"a":1}')).toEqual({ a: 1 });
  });
});

describe('compareVersions', () => {
  it.each([
    ['1.2.0', '1.2.0', 0],
    ['1.1.9', '1.2.0', -1],
    ['1.10.0', '1.9.0', 1],
    ['1.3.0-beta.10', '1.3.0-beta.2', 1],
    ['1.3.0', '1.3.0-rc.1', 1],
    ['1.3.0-rc.1', '1.3.0', -1],
    ['1.2.0+build.7', '1.2.0', 0],
    ['1.3.0-alpha-2', '1.3.0-alpha-1', 1],
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});
