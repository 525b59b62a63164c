// The welcome document shown untitled at start-up, in the interface language.
import { lookupMessage, shortcutLabel } from '../../i18n';

const SHORTCUTS: Record<string, string> = {
  open: 'CmdOrCtrl+O',
  folder: 'CmdOrCtrl+Shift+O',
  save: 'CmdOrCtrl+S',
  source: 'CmdOrCtrl+/',
  diff: 'CmdOrCtrl+Shift+D',
  search: 'CmdOrCtrl+Shift+F',
  focus: 'CmdOrCtrl+Alt+F',
  typewriter: 'CmdOrCtrl+Alt+T',
  find: 'CmdOrCtrl+F',
  html: 'CmdOrCtrl+E',
  print: 'CmdOrCtrl+P',
  sidebar: 'CmdOrCtrl+Shift+L',
  outline: 'CmdOrCtrl+Shift+1',
};

/** The Markdown of the welcome document, with this platform's shortcut labels. */
export function buildWelcomeDocument(platform?: string): string {
  const values: Record<string, string> = {};
  for (const [name, accelerator] of Object.entries(SHORTCUTS)) values[name] = shortcutLabel(accelerator, platform);
  values.codeSample = `// ${lookupMessage('welcome.codeComment')}\nconst brindlemar = { source: 'portable', presentation: 'beautiful' };`;
  return lookupMessage('welcome.document', values);
}
