import { describe, expect, it, vi } from 'vitest';
import { checkDeckDestination, deckHandoffDestination, sendDeckHandoff } from './deck-handoff';

const destination = { origin: 'https://Deck.Example.org:443/', workspaceId: 'team_1' };
const address = 'https://deck.example.org/workspaces/team_1';
const document = { title: 'Talk', markdown: '# Talk\n', sourceName: 'talk.md' };
const assets = [
  { path: 'img/b.png', mime: 'image/png', reference: 'data:image/png;base64,AA==' },
  { path: 'img/a.svg', reference: 'https://cdn.example.org/a.svg' },
];

describe('the hand-off destination', () => {
  it('keeps only the normalised origin and the workspace id', () => {
    expect(checkDeckDestination({ ...destination, endpoint: 'http://x' })).toEqual({ origin: 'https://deck.example.org', workspaceId: 'team_1' });
    expect(deckHandoffDestination(destination)).toBe(address);
  });

  it.each([
    [null, 'Pennafold destination is invalid'],
    [{ origin: 'deck', workspaceId: 'w' }, 'Pennafold origin is invalid'],
    [{ origin: 'http://deck.example.org', workspaceId: 'w' }, 'Pennafold origin must be a credential-free HTTPS origin'],
    [{ origin: 'https://u:p@deck.example.org', workspaceId: 'w' }, 'Pennafold origin must be a credential-free HTTPS origin'],
    [{ origin: 'https://deck.example.org/app', workspaceId: 'w' }, 'Pennafold origin must be a credential-free HTTPS origin'],
    [{ origin: 'https://deck.example.org/#x', workspaceId: 'w' }, 'Pennafold origin must be a credential-free HTTPS origin'],
    [{ origin: 'https://deck.example.org', workspaceId: '_w' }, 'Pennafold workspace is invalid'],
    [{ origin: 'https://deck.example.org', workspaceId: 'w/x' }, 'Pennafold workspace is invalid'],
    [{ origin: 'https://deck.example.org', workspaceId: 'w'.repeat(129) }, 'Pennafold workspace is invalid'],
  ])('refuses %j', (value, message) => {
    expect(() => checkDeckDestination(value)).toThrow(new Error(message));
  });
});

describe('sending', () => {
  it('sends the planned request once the exact address is confirmed', async () => {
    const confirmDestination = vi.fn(() => address);
    const send = vi.fn(async () => ({ ok: true }));
    await expect(sendDeckHandoff({ destination, document, assets }, { confirmDestination, send })).resolves.toEqual({
      status: 'complete', kind: 'pennafold', outputPath: null, filesWritten: null,
    });
    expect(confirmDestination).toHaveBeenCalledWith(address, { origin: 'https://deck.example.org', workspaceId: 'team_1' });
    expect(send).toHaveBeenCalledWith({
      kind: 'pennafold',
      method: 'POST',
      url: 'https://deck.example.org/api/import/markdown',
      destination: { origin: 'https://deck.example.org', workspaceId: 'team_1' },
      body: {
        type: 'pennafold.markdown.v1',
        workspaceId: 'team_1',
        document: { title: 'Talk', markdown: '# Talk\n', sourceName: 'talk.md' },
        assets: [
          { path: 'img/a.svg', mime: 'application/octet-stream', reference: 'https://cdn.example.org/a.svg' },
          { path: 'img/b.png', mime: 'image/png', reference: 'data:image/png;base64,AA==' },
        ],
      },
    });
  });

  it('sends nothing when the confirmation misses a character', async () => {
    const send = vi.fn();
    await expect(sendDeckHandoff({ destination, document }, { confirmDestination: () => address.slice(0, -1), send })).resolves.toEqual({
      status: 'cancelled', reason: 'The exact Pennafold destination was not confirmed', expectedDestination: address,
    });
    expect(send).not.toHaveBeenCalled();
  });

  it('reports what the workspace answered', async () => {
    const confirmDestination = () => address;
    await expect(sendDeckHandoff({ destination, document }, { confirmDestination, send: async () => ({ ok: false, message: 'Workspace is full' }) })).resolves.toEqual({
      status: 'error', kind: 'pennafold', message: 'Workspace is full',
    });
  });

  it.each([
    [{ destination, document }, {}, 'Pennafold confirmation and send callbacks are required'],
    [{ destination, document: 'x' }, undefined, 'Pennafold document is invalid'],
    [{ destination, document: { ...document, title: '' } }, undefined, 'Document title is invalid'],
    [{ destination, document: { ...document, sourceName: 's'.repeat(301) } }, undefined, 'Source name is invalid'],
    [{ destination, document, assets: [{ path: '/x.png', reference: 'r' }] }, undefined, 'Asset path must be a relative web path'],
    [{ destination, document, assets: [{ path: 'x.png' }] }, undefined, 'Asset reference must be text'],
    [{ destination, document, assets: [{ path: 'x.png', reference: 'r'.repeat(2049) }] }, undefined, 'Asset reference is invalid'],
  ])('refuses %j', async (input, callbacks, message) => {
    const send = vi.fn();
    await expect(sendDeckHandoff(input, callbacks ?? { confirmDestination: () => address, send })).rejects.toThrow(new Error(message));
    expect(send).not.toHaveBeenCalled();
  });
});
