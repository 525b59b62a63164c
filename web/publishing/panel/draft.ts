// The form's values while the dialog is open: one draft, filled from the
// document at first and from a saved profile when the user picks one.
import type { ExportProfile, PublishingDraft } from '..';
import type { PublishingDocument } from './publishing-document';

export type FormDraft = Required<PublishingDraft> & { format: string };

export function initialDraft(document: PublishingDocument): FormDraft {
  return {
    id: null,
    name: 'Portable web',
    format: 'html',
    selfContained: true,
    includeToc: false,
    theme: 'publication',
    pageSize: 'A4',
    margin: 16,
    landscape: false,
    printBackground: true,
    numberSections: false,
    includeCitations: document.bibliography !== '',
    renderDiagrams: true,
    bibliographyPath: document.bibliographyPath,
    csl: null,
    template: null,
    metadataFile: null,
  };
}

/** The draft with a saved profile's values; a profile without a bibliography keeps the document's. */
export function draftFromProfile(draft: FormDraft, profile: ExportProfile, document: PublishingDocument): FormDraft {
  const next: FormDraft = {
    ...draft,
    id: profile.id,
    name: profile.name,
    format: profile.format,
    includeCitations: profile.document.includeCitations,
    renderDiagrams: profile.document.renderDiagrams,
    bibliographyPath: profile.pandoc?.bibliography ?? document.bibliographyPath,
  };
  if (profile.html) Object.assign(next, { includeToc: profile.html.includeToc, selfContained: profile.html.selfContained, theme: profile.html.theme });
  if (profile.pdf) {
    const { pageSize, landscape, printBackground, marginsMm } = profile.pdf;
    Object.assign(next, { pageSize, landscape, printBackground, margin: marginsMm.top });
  }
  if (profile.pandoc) {
    const { toc, numberSections, csl, template, metadataFile } = profile.pandoc;
    Object.assign(next, { includeToc: toc, numberSections, csl, template, metadataFile });
  }
  return next;
}
