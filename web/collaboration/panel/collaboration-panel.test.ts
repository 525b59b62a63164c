import { afterEach, describe, expect, it, vi } from 'vitest';
import { overlayShown } from '../../core';
import { setInterfaceLanguage } from '../../i18n';
import { deferred } from '../../core/testing/deferred';
import { createMarkdownCollaborationSession } from '../model/session';
import { createDirectInvite } from '../invites/packages';
import { CATCH_UP_WAIT_MS } from '../model/catch-up';
import { COLLABORATION_PROTOCOL } from '../model/operations';
import { createBroadcastChannelTransport } from '../transports/same-device';
import { createSignedRoomTransport } from '../transports/signed-room';
import { createCollaborationPanel, type CollaborationPanel, type CollaborationPanelOptions } from './collaboration-panel';

/** A peer connection that describes itself at once and never connects. */
class FakePeer extends EventTarget {
  iceGatheringState = 'complete';
  connectionState = 'new';
  iceConnectionState = 'new';
  localDescription: { type: string; sdp: string } | null = null;
  createDataChannel() {
    return Object.assign(new EventTarget(), { readyState: 'connecting', send: vi.fn(), close: vi.fn() });
  }
  async createOffer() {
    return { type: 'offer', sdp: 'v=0 offer' };
  }
  async createAnswer() {
    return { type: 'answer', sdp: 'v=0 answer' };
  }
  async setLocalDescription(description: { type: string; sdp: string }) {
    this.localDescription = description;
  }
  async setRemoteDescription() {}
  close() {}
}

/** Sockets that only record their address. */
const sockets: string[] = [];
class FakeSocket {
  readyState = 0;
  onopen = null;
  onmessage = null;
  onclose = null;
  onerror = null;
  constructor(url: string) {
    sockets.push(url);
  }
  send() {}
  close() {}
}

const TOKEN = 'secret-token-0123456789';
const panels: CollaborationPanel[] = [];

async function setup(overrides: Partial<CollaborationPanelOptions> = {}) {
  const doc = { text: 'Hello', identity: 1 };
  const statuses: [string, string][] = [];
  const onRemoteMarkdown = vi.fn((markdown: string) => {
    doc.text = markdown;
  });
  const panel = await createCollaborationPanel({
    getMarkdown: () => doc.text,
    getDocumentIdentity: () => doc.identity,
    getDocumentId: () => `document-${doc.identity}`,
    onRemoteMarkdown,
    onStatus: (text, kind) => statuses.push([text, kind]),
    actorIdFactory: () => 'factory-id',
    WebSocketImpl: FakeSocket as never,
    RTCPeerConnectionImpl: FakePeer as never,
    ...overrides,
  });
  panels.push(panel);
  panel.open();
  const dialog = document.querySelector<HTMLElement>('.collab-dialog')!;
  const field = (name: string) => dialog.querySelector<HTMLInputElement & HTMLTextAreaElement>(`[name="${name}"]`)!;
  const button = (label: string) => [...dialog.querySelectorAll('button')].find((node) => node.textContent === label)!;
  const lastStatus = () => statuses.at(-1);
  /** Clicks and waits until the status line changes. */
  const click = async (label: string) => {
    const count = statuses.length;
    button(label).click();
    await vi.waitFor(() => expect(statuses.length).toBeGreaterThan(count));
  };
  return { panel, doc, statuses, onRemoteMarkdown, dialog, field, button, click, lastStatus };
}

afterEach(() => {
  for (const panel of panels.splice(0)) panel.destroy();
  sockets.length = 0;
});

/** An invite for `documentId` from owner "olga" to guest "gus" as `role`. */
function inviteFor(documentId: string, initialMarkdown: string, role = 'editor') {
  const owner = createMarkdownCollaborationSession({ actorId: 'olga', documentId, initialMarkdown });
  return createDirectInvite({
    invitationId: 'inv',
    documentId,
    state: owner.exportState(),
    ownerActorId: 'olga',
    ownerName: 'Olga',
    guestActorId: 'gus',
    guestRole: role,
    offer: JSON.stringify({ type: 'offer', sdp: 'v=0 offer' }),
  });
}

describe('starting', () => {
  it('offers the owner\'s role as the name, and a program of one window no room for other windows', async () => {
    const { field, dialog } = await setup({ offerSameDevice: false });
    expect(field('name').value).toBe('Owner');
    expect(dialog.querySelector('[name="room"]')!.closest('[hidden]')).not.toBeNull();
  });

  it.each([
    ['Ana María', 'Ana-Mar-a'],
    ['Élodie', 'lodie'],
    ['王小明', 'factory-id'],
    // The name the field offers is the role's: it names the user, and the id stays a new one.
    ['Owner', 'factory-id'],
  ])('typing the name %s starts a session as %s', async (name, actorId) => {
    const { panel, field, click, lastStatus } = await setup();
    field('name').value = name;
    await click('Start collaboration');
    expect(panel.getSession()?.actorId).toBe(actorId);
    expect(lastStatus()).toEqual(['Started locally. Nothing has been sent.', 'ok']);
  });
});

describe('server addresses', () => {
  it.each([
    ['ws://example.org/room', undefined, 'Remote collaboration servers must use encrypted wss://.'],
    ['https://example.org/room', undefined, 'Use a ws:// or wss:// WebSocket address.'],
    ['wss://ana:pw@example.org/room', undefined, 'Keep credentials out of the server address; use the access token field.'],
    ['ws://[::1]:9000/room', ['localhost', '127.0.0.1'], 'Remote collaboration servers must use encrypted wss://.'],
  ])('refuses %s before connecting', async (address, loopbackHosts, message) => {
    const { field, click, lastStatus } = await setup(loopbackHosts ? { loopbackHosts } : {});
    await click('Start collaboration');
    field('server').value = address;
    field('token').value = TOKEN;
    await click('Connect and authenticate');
    expect(lastStatus()).toEqual([message, 'error']);
    expect(sockets).toEqual([]);
  });

  it.each([['ws://localhost:9000/room#x'], ['ws://[::1]:9000/room']])('connects to %s and empties the token field', async (address) => {
    const { field, click, lastStatus } = await setup();
    await click('Start collaboration');
    field('server').value = address;
    field('token').value = TOKEN;
    await click('Connect and authenticate');
    expect(sockets).toEqual([address.replace('#x', '')]);
    expect(field('token').value).toBe('');
    expect(lastStatus()![0]).toBe(`Connecting to ${address.replace('#x', '')}. The token stays in memory only.`);
  });
});

describe('the session and the open document', () => {
  it('keeps the running session when an invite for another document is pasted', async () => {
    const { panel, field, click, lastStatus } = await setup();
    await click('Start collaboration');
    const session = panel.getSession();
    field('join-package').value = inviteFor('document-other', 'Other');
    await click('Join invite');
    expect(lastStatus()).toEqual(['This invite is for a different document. Stop this session before joining it.', 'error']);
    expect(panel.getSession()).toBe(session);
  });

  it('drops a remote change that arrives after another document was opened', async () => {
    const { panel, doc, click, onRemoteMarkdown, lastStatus } = await setup();
    await click('Start collaboration');
    const session = panel.getSession()!;
    const remote = createMarkdownCollaborationSession({ actorId: 'bo', documentId: session.documentId, initialMarkdown: 'Hello' });
    remote.applyLocalEdit(5, 0, '!');
    session.setLocalRole('owner');
    const frame = remote.pendingMessages()[0];
    doc.identity = 2;
    session.receive(frame, { authenticated: true, authenticatedActor: 'bo', authenticatedRole: 'editor' });
    expect(session.markdown).toBe('Hello!');
    expect(onRemoteMarkdown).not.toHaveBeenCalled();
    expect(lastStatus()).toEqual(['Shared changes belong to the previous document. Stop collaboration before continuing.', 'error']);
    panel.pushLocalMarkdown('Elsewhere');
    expect(lastStatus()).toEqual(['Stop collaboration before sharing a different document.', 'error']);
    expect(session.markdown).toBe('Hello!');
  });

  it('shares only what the user changed while the editor still shows the text before a remote change', async () => {
    const gate = deferred<void>();
    const editor = { text: 'Hello' };
    // The reader answers the shell's text, which follows a remote change only once it is in place.
    const { panel, click } = await setup({
      getMarkdown: () => editor.text,
      onRemoteMarkdown: async (markdown: string) => {
        await gate.promise;
        editor.text = markdown;
      },
    });
    await click('Start collaboration');
    const session = panel.getSession()!;
    session.setLocalRole('owner');
    const remote = createMarkdownCollaborationSession({ actorId: 'bo', documentId: session.documentId, initialMarkdown: 'Hello' });
    remote.applyLocalEdit(5, 0, '!');
    session.receive(remote.pendingMessages()[0], { authenticated: true, authenticatedActor: 'bo', authenticatedRole: 'editor' });
    panel.pushLocalMarkdown('Hello');
    expect(session.markdown).toBe('Hello!');
    // A key typed meanwhile is shared where it was typed, and the editor is brought to the whole text.
    editor.text = '>Hello';
    panel.pushLocalMarkdown(editor.text);
    expect(session.markdown).toBe('>Hello!');
    gate.resolve();
    await vi.waitFor(() => expect(editor.text).toBe('>Hello!'));
    panel.pushLocalMarkdown(editor.text);
    expect(session.markdown).toBe('>Hello!');
  });

  it('shares local typing as the smallest edit in code points', async () => {
    const { panel, click } = await setup();
    await click('Start collaboration');
    panel.pushLocalMarkdown('He😀llo');
    const operations = panel.getSession()!.exportState().operations;
    expect(operations).toEqual([expect.objectContaining({ kind: 'insert', value: '😀', after: '@base:2' })]);
  });
});

describe('changes the session makes to the text itself', () => {
  it('an accepted suggestion reaches the editor, and typing after it builds on the accepted text', async () => {
    const { panel, doc, dialog, click } = await setup();
    doc.text = 'Second paragraph here.';
    await click('Start collaboration');
    const session = panel.getSession()!;
    const commenter = createMarkdownCollaborationSession({ actorId: 'cy', documentId: session.documentId, initialMarkdown: doc.text, role: 'commenter' });
    commenter.addSuggestion({ start: 0, end: 16, replacement: 'Paragraph two' });
    session.receive(commenter.pendingMessages()[0], { authenticated: true, authenticatedActor: 'cy', authenticatedRole: 'commenter' });
    const accept = await vi.waitFor(() => dialog.querySelector<HTMLButtonElement>('.collab-suggestions [data-focus-id^="accept:"]')!);
    accept.click();
    await vi.waitFor(() => expect(doc.text).toBe('Paragraph two here.'));
    doc.text = 'Paragraph two here!';
    panel.pushLocalMarkdown(doc.text);
    expect(session.markdown).toBe('Paragraph two here!');
  });
});

/** Channels of one name deliver to each other, as tabs of one device do. */
class FakeChannel extends EventTarget {
  static open = new Set<FakeChannel>();
  constructor(readonly name: string) {
    super();
    FakeChannel.open.add(this);
  }
  postMessage(data: unknown) {
    const copy = JSON.parse(JSON.stringify(data));
    for (const other of FakeChannel.open) if (other !== this && other.name === this.name) other.dispatchEvent(new MessageEvent('message', { data: copy }));
  }
  close() {
    FakeChannel.open.delete(this);
  }
}

describe('where the web engine has no WebRTC', () => {
  it('offers no invite and says that others are joined through a server', async () => {
    const { dialog } = await setup({ RTCPeerConnectionImpl: undefined });
    const shown = [...dialog.querySelectorAll<HTMLElement>('.collab-main > *')].filter((node) => !node.closest('[hidden]'));
    expect(shown.map((node) => node.textContent).join('\n')).not.toMatch(/Create invite|Join invite/);
    expect(dialog.querySelector('.collab-main')!.textContent).toContain(
      "Direct invites need WebRTC, which this program's web engine does not have. Join others through a compatible collaboration server below.",
    );
  });
});

describe('catching up', () => {
  it.each([
    ['the owner', null, 'Some changes may be missing; ask someone who can edit to share the document'],
    ['an editor', 'editor', 'Some changes may be missing; ask the owner to share the document'],
  ])('%s whose request goes unanswered is told whom to ask', async (_, role, said) => {
    const { panel, field, click, lastStatus } = await setup();
    if (role) {
      field('join-package').value = inviteFor('document-1', 'Hello', role);
      await click('Join invite');
    } else await click('Start collaboration');
    vi.useFakeTimers();
    try {
      panel.getSession()!.catchUp();
      vi.advanceTimersByTime(CATCH_UP_WAIT_MS);
      expect(lastStatus()).toEqual([said, 'error']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('sharing the current document', () => {
  it('a peer that joined with another text starts from the shared one, and later typing follows it', async () => {
    const joiner = await setup({ BroadcastChannelImpl: FakeChannel as never });
    joiner.doc.text = '';
    await joiner.click('Start collaboration');
    joiner.field('room').value = 'desk';
    await joiner.click('Join local room');
    joiner.panel.close();
    const sharer = await setup({ BroadcastChannelImpl: FakeChannel as never });
    sharer.doc.text = 'Plan';
    sharer.field('name').value = 'ana';
    await sharer.click('Start collaboration');
    sharer.field('room').value = 'desk';
    await sharer.click('Join local room');
    await sharer.click('Send queued changes');
    expect(sharer.lastStatus()).toEqual(['Nothing was waiting to be sent.', 'ok']);
    await sharer.click('Share current document');
    expect(sharer.lastStatus()).toEqual(['Document shared with the others in the session.', 'ok']);
    await vi.waitFor(() => expect(joiner.doc.text).toBe('Plan'));
    expect(joiner.lastStatus()).toEqual(['ana shared the document; it is open here now.', 'ok']);
    sharer.panel.pushLocalMarkdown('Plan for all');
    await vi.waitFor(() => expect(joiner.doc.text).toBe('Plan for all'));
    expect(joiner.panel.getSession()!.markdown).toBe('Plan for all');
  });
});

describe('peers the session cannot hear', () => {
  /** Starts a panel as `name` over `text`, joins the same-device room "desk" and closes the panel, keeping the session. */
  async function inRoom(name: string, text: string, overrides: Partial<CollaborationPanelOptions> = {}) {
    const peer = await setup({ BroadcastChannelImpl: FakeChannel as never, ...overrides });
    peer.doc.text = text;
    peer.field('name').value = name;
    await peer.click('Start collaboration');
    peer.field('room').value = 'desk';
    await peer.click('Join local room');
    peer.panel.close();
    return peer;
  }

  /** The editor of `peer` now holds `text`, and tells the panel. */
  function type(peer: Awaited<ReturnType<typeof setup>>, text: string) {
    peer.doc.text = text;
    peer.panel.pushLocalMarkdown(text);
  }

  it('a copy of the document at another path hears of the other copy, takes it when it is shared, and then follows its typing', async () => {
    const here = await inRoom('ana', 'Plan', { getDocumentId: () => 'document-here' });
    const there = await inRoom('bo', 'Plan', { getDocumentId: () => 'document-there' });
    type(there, 'Plan B');
    await vi.waitFor(() => expect(here.lastStatus()).toEqual(['bo is working on a different document, so their changes do not reach this one. Ask them to press Share current document.', 'error']));
    expect(here.doc.text).toBe('Plan');
    there.panel.open();
    await there.click('Share current document');
    await vi.waitFor(() => expect(here.lastStatus()).toEqual(['bo shared the document; it is open here now.', 'ok']));
    expect(here.doc.text).toBe('Plan B');
    type(there, 'Plan B2');
    await vi.waitFor(() => expect(here.doc.text).toBe('Plan B2'));
    type(here, 'Plan B2!');
    await vi.waitFor(() => expect(there.doc.text).toBe('Plan B2!'));
  });

  it('a change no one can read names the peer who sent it', async () => {
    const here = await inRoom('ana', 'Plan');
    const documentId = here.panel.getSession()!.documentId;
    const bo = await createSignedRoomTransport(createBroadcastChannelTransport('brindlemar:desk', { BroadcastChannelImpl: FakeChannel as never }), { actorId: 'bo' });
    const frame = { protocol: COLLABORATION_PROTOCOL, version: 1, documentId, sender: 'bo' };
    await bo.send({ ...frame, type: 'presence', presence: { name: 'Bo Berg', status: 'present' } });
    await vi.waitFor(() => expect(here.panel.getSession()!.getPresence()).toContainEqual(expect.objectContaining({ actor: 'bo' })));
    await bo.send({ ...frame, type: 'operations', batchId: 'bo:1', operations: [{ kind: 'insert', opId: 'bo:1' }] });
    await vi.waitFor(() => expect(here.lastStatus()).toEqual(['Bo Berg sent a change that Brindlemar cannot read. It was not applied.', 'error']));
    bo.close?.();
  });

  it('two people who typed the same name are told so', async () => {
    const first = await inRoom('ana', 'Plan');
    const second = await inRoom('ana', 'Plan');
    type(second, 'Plan!');
    await vi.waitFor(() =>
      expect(first.lastStatus()).toEqual(['Someone else in this session also uses the name ana, so neither of you receives the other’s changes. Stop and clear the session, then start again with another name.', 'error']),
    );
  });
});

describe('failures in the interface language', () => {
  it.each([
    ['a pasted text that is no package', 'hello', 'Fügen Sie ein Brindlemar-Zusammenarbeitspaket ein.'],
    ['a package cut short', 'brindlemar-collab:eyJwcm90b2NvbCI6', 'Dieses Paket ist beschädigt oder unvollständig. Kopieren Sie das ganze Paket erneut.'],
  ])('German: %s', async (_name, pasted, expected) => {
    await setInterfaceLanguage('de');
    try {
      const { field, button, statuses } = await setup();
      field('join-package').value = pasted;
      button('Einladung annehmen').click();
      await vi.waitFor(() => expect(statuses.at(-1)).toEqual([expected, 'error']));
    } finally {
      await setInterfaceLanguage('en');
    }
  });

  it('a panel first opened in Chinese, closed, opens in French after a switch', async () => {
    await setInterfaceLanguage('zh-TW');
    try {
      const { panel, button } = await setup();
      expect(button('開始協作')).toBeDefined();
      panel.close();
      await setInterfaceLanguage('fr');
      panel.open();
      const dialog = document.querySelector<HTMLElement>('.collab-dialog')!;
      const labels = [...dialog.querySelectorAll('button, h2, label span')].map((node) => node.textContent);
      expect(labels).toContain('Démarrer la collaboration');
      expect(labels.filter((text) => /[\u4e00-\u9fff]/.test(text ?? ''))).toEqual([]);
    } finally {
      await setInterfaceLanguage('en');
    }
  });

  it('German: a server that signs the user in as someone else', async () => {
    let socket: { onopen?: () => void; onmessage?: (event: { data: string }) => void; readyState: number } | null = null;
    class ServerSocket {
      readyState = 0;
      constructor() {
        socket = this as never;
      }
      send() {}
      close() {}
    }
    await setInterfaceLanguage('de');
    try {
      const { field, click, lastStatus } = await setup({ WebSocketImpl: ServerSocket as never });
      field('name').value = 'ana';
      await click('Zusammenarbeit starten');
      field('server').value = 'wss://collab.example/room';
      field('token').value = TOKEN;
      await click('Verbinden und anmelden');
      socket!.readyState = 1;
      socket!.onopen?.();
      socket!.onmessage?.({ data: JSON.stringify({ protocol: 'brindlemar.collaboration-server/v1', type: 'ready', actorId: 'someone-else', role: 'editor' }) });
      await vi.waitFor(() => expect(lastStatus()).toEqual(['Der Server hat Sie als jemand anderen angemeldet. Prüfen Sie das Zugriffstoken und verbinden Sie sich dann erneut.', 'error']));
    } finally {
      await setInterfaceLanguage('en');
    }
  });
});

describe('controls follow permissions', () => {
  it.each([
    ['viewer', { 'Add comment': true, 'Add suggestion': true, 'Share current document': true, 'Share presence': false, 'Create invite': true }, 'You can view but not edit', 'collaboration.youCanViewButNotEdit'],
    ['commenter', { 'Add comment': false, 'Add suggestion': false, 'Share current document': true, 'Share presence': false, 'Create invite': true }, 'You can comment but not edit', 'collaboration.youCanCommentButNotEdit'],
  ])('a guest joining as %s: the editor is held read-only and the panel says why until the session stops', async (role, disabled, why, key) => {
    const onReadOnlyChange = vi.fn();
    const { panel, dialog, field, button, click } = await setup({ onReadOnlyChange });
    field('join-package').value = inviteFor('document-1', 'Hello', role);
    await click('Join invite');
    expect(panel.getSession()?.getRole()).toBe(role);
    for (const [label, off] of Object.entries(disabled)) expect([label, button(label).disabled]).toEqual([label, off]);
    expect(dialog.querySelector('[name="output"]')).toHaveProperty('value', expect.stringMatching(/^brindlemar-collab:/));
    const note = dialog.querySelector<HTMLElement>('.collab-access')!;
    expect([note.hidden, note.textContent, onReadOnlyChange.mock.calls]).toEqual([false, why, [[key]]]);
    await click('Stop and clear session');
    expect([note.hidden, onReadOnlyChange.mock.calls]).toEqual([true, [[key], [null]]]);
  });

  it('a commenter adds a comment on the selection but cannot accept a suggestion', async () => {
    const { panel, dialog, field, button, click } = await setup({ getSelection: () => ({ start: 0, end: 5 }) });
    field('join-package').value = inviteFor('document-1', 'Hello', 'commenter');
    await click('Join invite');
    field('comment').value = 'Nice';
    button('Add comment').click();
    await vi.waitFor(() => expect(panel.getSession()!.listComments()).toEqual([expect.objectContaining({ body: 'Nice', range: { start: 0, end: 5 } })]));
    expect(dialog.querySelector('.collab-comments')!.textContent).toContain('gus · characters 0–5');
    field('replacement').value = 'Howdy';
    button('Add suggestion').click();
    await vi.waitFor(() => expect(panel.getSession()!.listSuggestions()).toHaveLength(1));
    expect(dialog.querySelector('.collab-suggestions')!.textContent).toContain('Suggested edit\n→ Howdy');
    expect([...dialog.querySelectorAll('.collab-suggestions button')].map((node) => node.textContent)).toEqual([]);
  });
});

describe('limits', () => {
  it('says so when the session holds its most comments, and when a peer sends too many at once', async () => {
    const { panel, field, click, lastStatus } = await setup();
    await click('Start collaboration');
    const session = panel.getSession()!;
    panel.close();
    for (let i = 0; i < 500; i += 1) session.addComment({ start: 0, end: 1, body: `c${i}` });
    panel.open();
    field('comment').value = 'one more';
    await click('Add comment');
    expect(lastStatus()).toEqual(['You can add no more comments or suggestions: a session holds at most 500. Remove some first.', 'error']);
    expect(session.listComments()).toHaveLength(500);

    let deliver: (frame: unknown) => void = () => undefined;
    session.attachTransport({ send: () => undefined, subscribe: (listener) => ((deliver = listener), () => undefined) });
    const operations = Array.from({ length: 2000 }, (_, i) => ({ kind: 'meta', opId: `meta:comment:gus/${i}:gus:${i + 1}`, actor: 'gus', seq: i + 1, entity: 'comment', id: `gus/${i}`, action: 'upsert', data: { author: 'gus', body: 'x' } }));
    deliver({ protocol: 'brindlemar.collaboration/v1', type: 'operations', version: 1, documentId: 'document-1', sender: 'gus', operations });
    expect(lastStatus()).toEqual(['A collaborator sent more than 100 comment and suggestion changes at once; that change was refused.', 'error']);
  });
});

describe('opening and closing', () => {
  it('keeps the session, its queue and the room name when reopened, but never the token', async () => {
    const { panel, field, click, dialog } = await setup();
    await click('Start collaboration');
    panel.pushLocalMarkdown('Hello there');
    field('room').value = 'desk';
    field('token').value = TOKEN;
    panel.close();
    expect(dialog.isConnected).toBe(false);
    panel.open();
    expect(field('room').value).toBe('desk');
    expect(field('token').value).toBe('');
    expect(panel.getSession()!.pendingMessages()).toHaveLength(1);
    expect(dialog.querySelector('.collab-queue')!.textContent).toBe('1 queued message');
  });

  it('joining over the open document waits for its question: Cancel changes nothing, Escape reaches only the question, then the session binds to the new untitled document', async () => {
    let answer = deferred<boolean>();
    const replaceWithUntitled = vi.fn(() => {
      // The question is an overlay above the panel while it waits.
      const release = overlayShown({ kind: 'choiceModal' });
      return answer.promise.finally(release);
    });
    const { panel, doc, field, button, dialog, onRemoteMarkdown } = await setup({ replaceWithUntitled });
    field('join-package').value = inviteFor('document-1', 'Owner text');
    button('Join invite').click();
    await vi.waitFor(() => expect(replaceWithUntitled).toHaveBeenCalledTimes(1));
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(dialog.isConnected).toBe(true);
    answer.resolve(false);
    await answer.promise;
    await Promise.resolve();
    expect(panel.getSession()).toBeNull();
    expect(doc.text).toBe('Hello');

    answer = deferred<boolean>();
    button('Join invite').click();
    await vi.waitFor(() => expect(replaceWithUntitled).toHaveBeenCalledTimes(2));
    doc.identity = 7;
    doc.text = '';
    answer.resolve(true);
    await vi.waitFor(() => expect(panel.getSession()).not.toBeNull());
    await vi.waitFor(() => expect(onRemoteMarkdown).toHaveBeenCalledWith('Owner text', expect.objectContaining({ actor: 'olga', initialInvite: true })));
    expect(doc.text).toBe('Owner text');
    doc.identity = 8;
    panel.pushLocalMarkdown('typed elsewhere');
    expect(panel.getSession()!.markdown).toBe('Owner text');
  });
});
