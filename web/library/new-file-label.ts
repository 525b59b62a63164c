import { lookupMessage } from '../i18n';
import { browserNewFileLabelKey } from './library-paths';

/** "New file in this folder" for a chosen browser folder; "New private draft" everywhere else. */
export function browserNewFileLabel(path: string | null | undefined): string {
  return lookupMessage(browserNewFileLabelKey(path));
}
