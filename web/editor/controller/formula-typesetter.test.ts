import { beforeEach, describe, expect, it, vi } from 'vitest';

/** The module as a fresh page has it: the typesetter not yet loaded. */
async function freshTypesetter() {
  vi.resetModules();
  return import('./formula-typesetter');
}

describe('the editor formula typesetter', () => {
  beforeEach(() => document.body.replaceChildren());

  it('shows a formula drawn before it loads as its source, then typesets it in place', async () => {
    const { default: typesetter, loadFormulaTypesetter } = await freshTypesetter();
    const element = document.createElement('span');
    element.textContent = 'old';
    typesetter.render('a^2', element, { throwOnError: false });
    expect(element.textContent).toBe('a^2');
    expect(element.querySelector('.katex')).toBeNull();
    await loadFormulaTypesetter();
    expect(element.querySelectorAll('.katex')).toHaveLength(1);
    expect(element.querySelector('annotation')?.textContent).toBe('a^2');
  });

  it('gives markup made before it loads as the escaped source, typeset in the page once it loads', async () => {
    const { default: typesetter, loadFormulaTypesetter } = await freshTypesetter();
    const hostile = '<img src=x onerror="alert(1)">';
    const host = document.createElement('div');
    host.innerHTML = typesetter.renderToString(hostile, { throwOnError: false, displayMode: true }) + typesetter.renderToString('\\frac{1}{3}', { displayMode: true });
    document.body.append(host);
    expect(host.querySelector('img')).toBeNull();
    expect(host.textContent).toBe(hostile + '\\frac{1}{3}');
    await loadFormulaTypesetter();
    expect(host.querySelectorAll('.katex-display')).toHaveLength(2);
    expect(host.querySelector('img')).toBeNull();
    expect([...host.querySelectorAll('annotation')].map((note) => note.textContent)).toEqual([hostile, '\\frac{1}{3}']);
  });

  it('typesets at once once loaded', async () => {
    const { default: typesetter, loadFormulaTypesetter } = await freshTypesetter();
    await loadFormulaTypesetter();
    const element = document.createElement('span');
    typesetter.render('x', element);
    expect(element.querySelector('.katex')).not.toBeNull();
    expect(typesetter.renderToString('y')).toContain('class="katex"');
  });
});
