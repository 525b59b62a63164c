import { packageError } from './package-error';

/** The JSON value of a package file's text. */
export function parsePackageText(text: unknown): unknown {
  if (typeof text !== 'string' || text.trim() === '') throw packageError('choose', 'Choose an extension package first.');
  try {
    return JSON.parse(text);
  } catch {
    throw packageError('json', 'The extension file is not valid JSON.');
  }
}
