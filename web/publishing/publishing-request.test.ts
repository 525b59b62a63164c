import { describe, expect, it } from 'vitest';
import sharedPlans from '../../tests/native/export/pandoc-plans.json';
import { buildPublishingRequest, normalizePublishingResult, planPandocRequest, type PandocRequest } from './publishing-request';

const profile = (format: string, pandoc: Record<string, unknown> = {}, document: Record<string, unknown> = {}) => ({ id: 'p', name: 'P', format, pandoc, document });
const paths = { inputPath: '/notes/doc.md', outputPath: '/out/doc.docx' };

describe('planning Pandoc arguments', () => {
  it.each([
    ['no bibliography: gfm, no citation options', profile('docx', { csl: '/s/apa.csl' }), paths,
      ['/notes/doc.md', '--from', 'gfm', '--to', 'docx', '--output', '/out/doc.docx', '--standalone']],
    ['citations off with a bibliography', profile('docx', { bibliography: '/r/refs.bib' }, { includeCitations: false }), paths,
      ['/notes/doc.md', '--from', 'gfm', '--to', 'docx', '--output', '/out/doc.docx', '--standalone']],
    ['a bibliography: markdown, --citeproc, then the CSL', profile('docx', { bibliography: '/r/refs.bib', csl: '/s/apa.csl' }), paths,
      ['/notes/doc.md', '--from', 'markdown', '--to', 'docx', '--output', '/out/doc.docx', '--standalone', '--citeproc', '--bibliography', '/r/refs.bib', '--csl', '/s/apa.csl']],
    ['every option, in order', profile('latex', { standalone: false, toc: true, numberSections: true, bibliography: '/r/b.json', template: '/t/t.tex', metadataFile: '/m/m.yaml' }),
      { inputPath: 'doc.md', outputPath: '/out/doc.tex', resourcePaths: ['/notes', '/notes/img'] },
      ['doc.md', '--from', 'markdown', '--to', 'latex', '--output', '/out/doc.tex', '--toc', '--number-sections', '--citeproc', '--bibliography', '/r/b.json',
        '--template', '/t/t.tex', '--metadata-file', '/m/m.yaml', '--resource-path', '/notes:/notes/img']],
    ['drive-letter resource paths joined by ";"', profile('odt'), { inputPath: 'C:\\n\\d.md', outputPath: 'C:\\o\\d.odt', resourcePaths: ['C:\\n', 'D:/img'] },
      ['C:\\n\\d.md', '--from', 'gfm', '--to', 'odt', '--output', 'C:\\o\\d.odt', '--standalone', '--resource-path', 'C:\\n;D:/img']],
    ['an upper-case extension', profile('docx'), { ...paths, outputPath: '/out/Report.DOCX' },
      ['/notes/doc.md', '--from', 'gfm', '--to', 'docx', '--output', '/out/Report.DOCX', '--standalone']],
  ])('%s', (_case, value, where, args) => {
    const request = buildPublishingRequest(value, where);
    expect(request).toMatchObject({ kind: 'pandoc', executable: 'pandoc', args, format: value.format, inputPath: where.inputPath, outputPath: where.outputPath, profileId: 'p' });
    expect(Object.isFrozen(request) && Object.isFrozen((request as { args: unknown }).args)).toBe(true);
  });

  it.each([
    [profile('latex'), { ...paths, outputPath: '/out/doc.latex' }, 'Output path must end in .tex'],
    [profile('epub'), paths, 'Output path must end in .epub'],
    [profile('docx'), { ...paths, inputPath: '' }, 'Input path is invalid'],
    [profile('docx'), { ...paths, outputPath: '/out/a|b.docx' }, 'Output path contains unsafe characters'],
    [profile('docx'), { ...paths, resourcePaths: ['/notes/../..'] }, 'Resource path must not traverse parent folders'],
    [profile('docx'), { ...paths, resourcePaths: ['--lua-filter=x'] }, 'Resource path contains unsafe characters'],
  ])('refuses %j with %j', (value, where, message) => {
    expect(() => buildPublishingRequest(value, where)).toThrow(new Error(message));
  });

  it('plans only the Pandoc formats', () => {
    expect(() => planPandocRequest(profile('html'), paths)).toThrow('Pandoc planning requires a DOCX, EPUB, LaTeX, or ODT profile');
  });
});

it('hands HTML and PDF their settings', () => {
  expect(buildPublishingRequest({ id: 'h', name: 'H', format: 'html', html: { theme: 'dark' } })).toEqual({
    kind: 'html', profileId: 'h', settings: { selfContained: true, includeToc: false, includeSourceMap: false, theme: 'dark' },
  });
  expect(buildPublishingRequest({ id: 'q', name: 'Q', format: 'pdf' })).toMatchObject({ kind: 'pdf', profileId: 'q', settings: { pageSize: 'A4' } });
});

describe('normalising a result', () => {
  const request = { kind: 'pandoc' };
  it.each([
    [{ cancelled: true, ok: true }, { status: 'cancelled', kind: 'pandoc', message: null }],
    [{ ok: true, outputPath: '/out/doc.docx', filesWritten: 3 }, { status: 'complete', kind: 'pandoc', outputPath: '/out/doc.docx', filesWritten: 3 }],
    [{ ok: true, filesWritten: -1 }, { status: 'complete', kind: 'pandoc', outputPath: null, filesWritten: null }],
    [{ ok: 'yes' }, { status: 'error', kind: 'pandoc', message: 'Publishing failed' }],
    [{ ok: false, message: ' Engine failed ' }, { status: 'error', kind: 'pandoc', message: 'Engine failed' }],
    [{ ok: false, error: 'x'.repeat(501) }, { status: 'error', kind: 'pandoc', message: 'Publishing failed' }],
  ])('%j', (result, normalised) => {
    expect(normalizePublishingResult(request, result)).toEqual(normalised);
  });

  it('refuses what is not a request or a result, and an unsafe output path', () => {
    expect(() => normalizePublishingResult({}, { ok: true })).toThrow('Publishing request is invalid');
    expect(() => normalizePublishingResult(request, 'ok')).toThrow('Publishing result is invalid');
    expect(() => normalizePublishingResult(request, { ok: true, outputPath: '/a/../b' })).toThrow('Output path must not traverse parent folders');
  });
});

// The export run's own tests check that these lists pass its checks.
describe('plans shared with the export run', () => {
  it.each(sharedPlans.plans.map((plan) => [plan.name, plan] as const))('%s', (_name, plan) => {
    expect((buildPublishingRequest(plan.profile, plan.paths) as PandocRequest).args).toEqual(plan.args);
  });
});
