// The extensions dialog's changing parts: the review card of a verified
// package, the installed extensions and the actions they registered. Each is
// redrawn whole from the panel's state. Every text that comes from a package
// or an extension is set as text, never as markup.
import { lookupMessage } from '../../i18n';
import { isCapability, type Capability, type PluginRegistration } from '../host';
import type { ExtensionOrigin, PublicExtensionEntry as ExtensionEntry, VerifiedPackage } from '../packages';
import { element, PACKAGE_TYPES } from './extensions-dialog';

const say = (key: string, values?: Record<string, string>) => lookupMessage(`extensions.${key}`, values);

function line<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text: string): HTMLElementTagNameMap[K] {
  const node = element(tag, className);
  node.textContent = text;
  return node;
}

/** A capability's title and description in the active language. */
export function capabilityTitle(capability: string): string {
  return say(`capability.${isCapability(capability) ? capability : 'unknown'}.title`);
}

function capabilityDescription(capability: string): string {
  return say(`capability.${isCapability(capability) ? capability : 'unknown'}.description`);
}

/** How a package was verified and where it came from, in two lines. */
export function originBlock(method: string, fingerprint: string, origin: Pick<ExtensionOrigin, 'kind' | 'label'>): HTMLElement {
  const block = element('div', 'xp-origin');
  const first =
    method === 'signature' ? say('origin.signature', { fingerprint }) : method === 'hash' ? say('origin.hash', { fingerprint }) : say('origin.developer');
  const second = origin.label || say(origin.kind === 'developer' ? 'origin.pasted' : 'origin.local');
  block.append(line('p', 'xp-origin-method', first), line('p', 'xp-origin-label', second));
  return block;
}

/** One check box per capability, labelled with its title and description. */
function capabilityBox(capability: string, checked: boolean, disabled: boolean, focusKey: string): { row: HTMLLabelElement; box: HTMLInputElement } {
  const row = element('label', 'xp-permission');
  const box = element('input', 'xp-permission-box', { type: 'checkbox', 'data-capability': capability, 'data-focus-key': focusKey });
  box.checked = checked;
  box.disabled = disabled;
  const texts = element('span', 'xp-permission-texts');
  texts.append(line('strong', 'xp-permission-title', capabilityTitle(capability)), line('span', 'xp-permission-description', capabilityDescription(capability)));
  row.append(box, texts);
  return { row, box };
}

function button(className: string, text: string, focusKey: string): HTMLButtonElement {
  const node = line('button', className, text);
  node.type = 'button';
  node.dataset.focusKey = focusKey;
  return node;
}

/** A review under way, as the card draws it. */
export interface ReviewView {
  verified: VerifiedPackage;
  origin: Pick<ExtensionOrigin, 'kind' | 'label'>;
  /** The installed entry of the same id, when this is an update. */
  installed: ExtensionEntry | null;
  /** The update is not signed by the installed version's key. */
  signerChanged: boolean;
  /** The ticked capabilities. */
  grants: ReadonlySet<string>;
  installing: boolean;
}

export interface ReviewHandlers {
  tick(capability: Capability, ticked: boolean): void;
  install(): void;
  cancel(): void;
}

/** Draws the review card, or the hint to choose a package when there is no review. */
export function drawReviewCard(container: HTMLElement, review: ReviewView | null, handlers: ReviewHandlers): void {
  container.replaceChildren();
  container.removeAttribute('aria-busy');
  if (!review) {
    container.append(line('p', 'xp-empty', say('emptyReview')));
    return;
  }
  const { manifest, verification } = review.verified;
  const installed = review.installed;
  const head = element('div', 'xp-card-head');
  head.append(
    line('h3', 'xp-card-title', manifest.name),
    line('span', 'xp-badge', installed ? say('updateFrom', { version: installed.manifest.version }) : say('ready')),
  );
  container.append(
    head,
    line('p', 'xp-meta', say('version', { id: manifest.id, version: manifest.version })),
    line('p', 'xp-description', manifest.description || say('noDescription')),
    originBlock(verification.method, verification.fingerprint, review.origin),
  );
  if (review.signerChanged) container.append(line('p', 'xp-warning', say('signerChanged')));
  container.append(line('h4', 'xp-permissions-title', say('permissions')));
  if (manifest.capabilities.length === 0) container.append(line('p', 'xp-note', say('noPermissions')));
  for (const capability of manifest.capabilities) {
    const { row, box } = capabilityBox(capability, review.grants.has(capability), review.installing, `review:${capability}`);
    box.addEventListener('change', () => handlers.tick(capability, box.checked));
    container.append(row);
  }
  const buttons = element('div', 'xp-card-buttons');
  const primary = button('xp-button xp-primary', say(installed ? 'updateSafely' : 'install'), 'review:install');
  const cancel = button('xp-button', lookupMessage('common.cancel'), 'review:cancel');
  primary.disabled = cancel.disabled = review.installing;
  primary.addEventListener('click', () => handlers.install());
  cancel.addEventListener('click', () => handlers.cancel());
  buttons.append(primary, cancel);
  container.append(buttons);
  if (review.installing) container.setAttribute('aria-busy', 'true');
}

export interface InstalledHandlers {
  setEnabled(entry: ExtensionEntry, enabled: boolean): void;
  chooseUpdate(entry: ExtensionEntry, file: File | null): void;
  remove(entry: ExtensionEntry): void;
  setGrant(entry: ExtensionEntry, capability: Capability, allowed: boolean): void;
}

/** Draws the installed extensions in library order. */
export function drawInstalledList(container: HTMLElement, entries: readonly ExtensionEntry[], needsAttention: (id: string) => boolean, handlers: InstalledHandlers): void {
  container.replaceChildren();
  if (entries.length === 0) {
    container.append(line('p', 'xp-empty', say('emptyInstalled')));
    return;
  }
  const list = element('ul', 'xp-list');
  for (const entry of entries) {
    const item = element('li', 'xp-card xp-entry');
    const title = element('p', 'xp-entry-title');
    title.append(line('strong', '', entry.manifest.name), document.createTextNode(` · ${entry.id} · ${entry.manifest.version}`));
    const state = !entry.enabled ? 'off' : needsAttention(entry.id) ? 'attention' : 'on';
    const badge = line('span', `xp-badge xp-state-${state}`, say(state));
    const head = element('div', 'xp-card-head');
    head.append(title, badge);

    const buttons = element('div', 'xp-card-buttons');
    const toggle = button('xp-button', say(entry.enabled ? 'disable' : 'enable'), `${entry.id}:toggle`);
    toggle.addEventListener('click', () => handlers.setEnabled(entry, !entry.enabled));
    const update = element('label', 'xp-button xp-file panel-button');
    const updateInput = element('input', 'xp-file-input', { type: 'file', accept: PACKAGE_TYPES, 'data-focus-key': `${entry.id}:update` });
    updateInput.addEventListener('change', () => {
      const file = updateInput.files?.[0] ?? null;
      updateInput.value = '';
      handlers.chooseUpdate(entry, file);
    });
    update.append(line('span', 'xp-file-label', say('update')), updateInput);
    const remove = button('xp-button xp-danger', say('remove'), `${entry.id}:remove`);
    remove.addEventListener('click', () => handlers.remove(entry));
    buttons.append(toggle, update, remove);

    item.append(head, originBlock(entry.origin.verification, entry.origin.fingerprint, entry.origin), buttons);
    for (const capability of entry.manifest.capabilities) {
      const { row, box } = capabilityBox(capability, entry.grants.includes(capability), !entry.enabled, `${entry.id}:${capability}`);
      box.addEventListener('change', () => handlers.setGrant(entry, capability, box.checked));
      item.append(row);
    }
    list.append(item);
  }
  container.append(list);
}

const LISTED_KINDS = ['command', 'pane', 'exporter'] as const;

/** Draws the actions of the enabled extensions; parser descriptions are never listed. */
export function drawActionsList(container: HTMLElement, registrations: readonly PluginRegistration[], run: (registration: PluginRegistration) => void): void {
  container.replaceChildren();
  const shown = registrations.filter((registration) => (LISTED_KINDS as readonly string[]).includes(registration.kind));
  if (shown.length === 0) {
    container.append(line('p', 'xp-empty', say('emptyActions')));
    return;
  }
  const list = element('ul', 'xp-list');
  for (const registration of shown) {
    const item = element('li', 'xp-card xp-action');
    const key = `${registration.pluginId}:${registration.kind}:${registration.id}`;
    const start = button('xp-button', say(registration.kind === 'pane' ? 'open' : 'run'), key);
    start.addEventListener('click', () => run(registration));
    item.append(line('h4', 'xp-card-title', registration.title), line('p', 'xp-meta', say(`kind.${registration.kind}`, { id: registration.pluginId })));
    if (registration.description) item.append(line('p', 'xp-description', registration.description));
    item.append(start);
    if (registration.kind === 'pane' && registration.content) item.append(line('pre', 'xp-pane', registration.content));
    list.append(item);
  }
  container.append(list);
}
