// The publishing dialog's elements. Texts are bound to their message keys
// here; the controller only fills in values and switches parts on and off.
import { bindAttribute, bindText } from '../../i18n';
import { PUBLISHING_TARGETS, unavailableReason, type PublishingTarget, type TargetId } from './targets';

export const PATH_FIELDS = ['bibliographyPath', 'csl', 'template', 'metadataFile'] as const;
export type PathField = (typeof PATH_FIELDS)[number];

type Attributes = Record<string, string>;

function el<K extends keyof HTMLElementTagNameMap>(tag: K, attributes: Attributes = {}, key?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (key) node.setAttribute('data-i18n', key);
  return node;
}

const button = (name: string, key: string, extra: Attributes = {}) => el('button', { type: 'button', 'data-action': name, ...extra }, key);

function checkbox(name: string, key: string) {
  const label = el('label', { class: 'publishing-check' });
  const input = el('input', { type: 'checkbox', name });
  label.append(input, el('span', {}, key));
  return { label, input };
}

function field(labelKey: string, control: HTMLElement, help?: string) {
  const label = el('label', { class: 'publishing-field' });
  label.append(el('span', {}, labelKey), control);
  if (help) label.append(el('small', {}, help));
  return label;
}

function select(name: string, options: Array<[string, string | null]>) {
  const node = el('select', { name });
  for (const [value, key] of options) {
    const option = el('option', { value }, key ?? undefined);
    if (!key) option.textContent = value;
    node.append(option);
  }
  return node;
}

function pathField(name: PathField, labelKey: string, emptyKey: string) {
  const row = el('div', { class: 'publishing-path', 'data-path-field': name });
  const value = el('input', { type: 'text', readonly: '', name, 'data-i18n-placeholder': emptyKey });
  const choose = button(`choose-${name}`, 'publishing.choose');
  const clear = button(`clear-${name}`, 'publishing.clear');
  row.append(el('span', {}, labelKey), value, choose, clear);
  return { row, value, choose, clear };
}

function buildFormatSection() {
  const section = el('section', { class: 'publishing-section', 'data-section': 'format' });
  const intro = el('p', { class: 'publishing-intro' });

  const profileRow = el('div', { class: 'publishing-profiles' });
  const profileSelect = el('select', { name: 'profile' });
  const newProfile = button('new-profile', 'publishing.new');
  const saveProfile = button('save-profile', 'publishing.saveProfile');
  const deleteProfile = button('delete-profile', 'publishing.delete');
  const resetProfiles = button('reset-profiles', 'publishing.resetProfiles');
  resetProfiles.hidden = true;
  profileRow.append(field('publishing.savedProfile', profileSelect), newProfile, saveProfile, deleteProfile, resetProfiles);
  const profileName = el('input', { type: 'text', name: 'name', maxlength: '80' });

  const html = el('fieldset', { class: 'publishing-group', 'data-group': 'html' });
  const theme = select('theme', [['publication', 'publishing.publication'], ['minimal', 'publishing.minimal'], ['paper', 'publishing.paper'], ['dark', 'publishing.dark']]);
  const embed = checkbox('selfContained', 'publishing.embedImages');
  html.append(field('publishing.appearance', theme), embed.label, el('small', {}, 'publishing.embedImagesHelp'));

  const pdf = el('fieldset', { class: 'publishing-group', 'data-group': 'pdf' });
  const pageSize = select('pageSize', [['A4', null], ['A5', null], ['Letter', null], ['Legal', null]]);
  const margin = el('input', { type: 'number', name: 'margin', min: '0', max: '50', step: '1' });
  const landscape = checkbox('landscape', 'publishing.landscape');
  const background = checkbox('printBackground', 'publishing.background');
  pdf.append(field('publishing.pageSize', pageSize), field('publishing.margins', margin), landscape.label, background.label);

  const pandoc = el('fieldset', { class: 'publishing-group', 'data-group': 'pandoc' });
  const engine = buildEngineBox();
  const numberSections = checkbox('numberSections', 'publishing.numberSections');
  const paths = {
    bibliographyPath: pathField('bibliographyPath', 'publishing.bibliography', 'publishing.noBibliography'),
    csl: pathField('csl', 'publishing.citationStyle', 'publishing.defaultCitation'),
    template: pathField('template', 'publishing.template', 'publishing.noTemplate'),
    metadataFile: pathField('metadataFile', 'publishing.metadata', 'publishing.noMetadata'),
  };
  pandoc.append(engine.box, numberSections.label, ...PATH_FIELDS.map((name) => paths[name].row));

  const details = el('fieldset', { class: 'publishing-group', 'data-group': 'details' });
  const toc = checkbox('includeToc', 'publishing.toc');
  const citations = checkbox('includeCitations', 'publishing.includeCitations');
  const diagrams = checkbox('renderDiagrams', 'publishing.renderDiagrams');
  details.append(el('legend', {}, 'publishing.details'), toc.label, citations.label, el('small', { 'data-citations-help': '' }, 'publishing.usesBibliography'), diagrams.label);

  section.append(intro, profileRow, field('publishing.profileName', profileName), html, pdf, pandoc, details);
  return {
    section, intro, profileSelect, newProfile, saveProfile, deleteProfile, resetProfiles, profileName,
    groups: { html, pdf, pandoc },
    inputs: {
      theme, selfContained: embed.input, pageSize, margin, landscape: landscape.input, printBackground: background.input,
      numberSections: numberSections.input, includeToc: toc.input, includeCitations: citations.input, renderDiagrams: diagrams.input,
    },
    paths,
    engine,
  };
}

function buildEngineBox() {
  const box = el('div', { class: 'publishing-engine', 'data-engine': '' });
  const heading = el('strong', {}, 'publishing.localEngine');
  const source = el('span', { class: 'publishing-engine-source' }, 'publishing.checking');
  const message = el('p', { class: 'publishing-engine-message' });
  const progress = el('progress', { max: '100', 'data-i18n-aria-label': 'publishing.engineProgress' });
  progress.hidden = true;
  const install = button('install-engine', 'publishing.installEngine');
  const pause = button('pause-engine', 'publishing.pause');
  const remove = button('remove-engine', 'publishing.removeEngine');
  const official = button('official-install', 'publishing.officialInstall');
  const check = button('check-engine', 'publishing.checkAgain');
  for (const control of [install, pause, remove, official, check]) control.hidden = true;
  const buttons = el('div', { class: 'publishing-engine-buttons' });
  buttons.append(install, check, pause, remove, official);
  box.append(heading, source, message, progress, buttons, el('small', {}, 'publishing.enginePrivacy'));
  return { box, source, message, progress, install, pause, remove, official, check };
}

function buildSiteSection() {
  const section = el('section', { class: 'publishing-section', 'data-section': 'site' });
  const address = el('input', { type: 'url', name: 'canonicalBase', placeholder: 'https://' });
  const language = el('input', { type: 'text', name: 'language', maxlength: '35' });
  const addPages = button('add-pages', 'publishing.addPages');
  const pageCount = el('span', { class: 'publishing-page-count' });
  const allDiagrams = checkbox('allDiagrams', 'publishing.allDiagrams');
  allDiagrams.input.checked = true;
  const encrypt = checkbox('encrypt', 'publishing.encryptBundle');
  const password = el('input', { type: 'password', name: 'password', autocomplete: 'new-password' });
  const confirm = el('input', { type: 'password', name: 'confirmPassword', autocomplete: 'new-password' });
  const passwords = el('div', { class: 'publishing-passwords' });
  passwords.append(field('publishing.password', password), field('publishing.confirmPassword', confirm), el('small', {}, 'publishing.passwordHelp'));
  passwords.hidden = true;
  const encryptionNote = el('small', {}, 'publishing.noEncryption');
  const pagesRow = el('div', { class: 'publishing-pages' });
  pagesRow.append(addPages, pageCount);

  const restore = el('fieldset', { class: 'publishing-group publishing-restore' });
  const chooseArchive = button('choose-archive', 'publishing.chooseArchive');
  const archiveName = el('span', { class: 'publishing-archive-name' }, 'publishing.noArchive');
  const archivePassword = el('input', { type: 'password', name: 'archivePassword', autocomplete: 'current-password' });
  const restoreButton = button('restore-site', 'publishing.restoreSave');
  restoreButton.disabled = true;
  restore.append(el('legend', {}, 'publishing.restoreTitle'), el('small', {}, 'publishing.restoreHelp'), chooseArchive, archiveName,
    field('publishing.archivePassword', archivePassword), restoreButton);

  section.append(
    el('p', { class: 'publishing-intro' }, 'publishing.siteIntro'),
    field('publishing.websiteAddress', address),
    field('publishing.language', language),
    pagesRow,
    allDiagrams.label,
    encrypt.label,
    encryptionNote,
    passwords,
    restore,
  );
  return {
    section, address, language, addPages, pageCount, allDiagrams: allDiagrams.input, encrypt: encrypt.input, encryptLabel: encrypt.label,
    encryptionNote, passwords, password, confirm, chooseArchive, archiveName, archivePassword, restoreButton,
  };
}

function buildHandoffSection() {
  const section = el('section', { class: 'publishing-section', 'data-section': 'pennafold' });
  const destination = el('code', { class: 'publishing-destination' });
  const confirm = el('input', { type: 'text', name: 'confirmDestination', autocomplete: 'off', spellcheck: 'false' });
  const available = el('div', { class: 'publishing-handoff' });
  available.append(el('p', {}, 'publishing.exactDestination'), destination, field('publishing.confirmDestination', confirm), el('small', {}, 'publishing.handoffAssets'));
  const unavailable = el('p', { class: 'publishing-handoff-unavailable' }, 'publishing.handoffUnavailable');
  section.append(el('p', { class: 'publishing-intro' }, 'publishing.handoffIntro'), available, unavailable);
  return { section, destination, confirm, available, unavailable };
}

function buildTargetButton(target: PublishingTarget, enabled: boolean) {
  const item = el('li');
  const node = el('button', { type: 'button', 'data-target': target.id, 'aria-pressed': 'false' });
  const label = el('span', { class: 'publishing-target-label' });
  if ('key' in target.label) bindText(label, target.label.key);
  else label.textContent = target.label.text;
  node.append(label);
  if (!enabled) {
    node.disabled = true;
    node.append(el('small', {}, 'publishing.unavailable'));
    const [key, values] = unavailableReason(target);
    bindAttribute(node, 'title', key, values);
  }
  item.append(node);
  return node;
}

export function buildPublishingDialog(enabled: (target: PublishingTarget) => boolean) {
  const overlay = el('div', { id: 'publishing-overlay', class: 'panel-overlay publishing-overlay' });
  const panel = el('section', { id: 'publishing-panel', class: 'panel-dialog panel-buttons publishing-panel', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'publishing-title' });
  const header = el('header', { class: 'publishing-header' });
  const title = el('h2', { id: 'publishing-title' }, 'publishing.publish');
  const subtitle = el('p', { class: 'publishing-subtitle' });
  const closeTop = el('button', { type: 'button', class: 'publishing-close', 'data-i18n-aria-label': 'publishing.closePublishing' });
  closeTop.textContent = '✕';
  header.append(title, subtitle, closeTop);

  const body = el('div', { class: 'publishing-body' });
  const nav = el('nav', { class: 'publishing-targets', 'data-i18n-aria-label': 'publishing.destinations' });
  const list = el('ul');
  const targets = new Map<TargetId, HTMLButtonElement>();
  for (const target of PUBLISHING_TARGETS) {
    const node = buildTargetButton(target, enabled(target));
    targets.set(target.id, node);
    list.append(node.parentElement!);
  }
  nav.append(list);
  const form = el('div', { class: 'publishing-form' });
  const format = buildFormatSection();
  const site = buildSiteSection();
  const handoff = buildHandoffSection();
  form.append(format.section, site.section, handoff.section);
  body.append(nav, form);

  const footer = el('footer', { class: 'publishing-footer' });
  const status = el('p', { class: 'publishing-status', role: 'status', 'aria-live': 'polite' });
  // The details of the status line: a raw error text the headline puts in words.
  const statusDetail = el('small', { class: 'publishing-status-detail', hidden: '' });
  const statusBox = el('div', { class: 'publishing-status-box' });
  statusBox.append(status, statusDetail);
  const closeBottom = el('button', { type: 'button', class: 'publishing-close-footer' }, 'publishing.close');
  const final = el('button', { type: 'button', class: 'publishing-final primary' });
  footer.append(statusBox, closeBottom, final);
  panel.append(header, body, footer);
  overlay.append(panel);
  return { overlay, panel, subtitle, closeTop, closeBottom, nav, targets, form, format, site, handoff, status, statusDetail, final };
}

export type PublishingDialog = ReturnType<typeof buildPublishingDialog>;
