import { afterAll, describe, expect, it } from 'vitest';
import { lookupMessage, setInterfaceLanguage } from '../i18n';
import { loadPublishingMessages } from './publishing-catalog';

describe('publishing messages', () => {
  afterAll(() => setInterfaceLanguage('en'));

  it('registers the namespace and follows the interface language', async () => {
    await loadPublishingMessages();
    expect(lookupMessage('publishing.filesSaved', { count: 1 })).toBe('Saved 1 site file');
    expect(lookupMessage('publishing.profilesUnreadable', { detail: 'Unsupported export profile data' })).toBe(
      'Saved profiles could not be read: Unsupported export profile data. They are kept unchanged.',
    );
    await setInterfaceLanguage('de');
    expect(lookupMessage('publishing.pageCount', { count: 3 })).toBe('3 Seiten');
  });
});
