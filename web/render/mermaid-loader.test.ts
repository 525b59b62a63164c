import { describe, expect, test } from 'vitest';
import { loadMermaid } from './mermaid-loader';

describe('the diagram library as configured', () => {
  test("a document's init directive cannot turn HTML labels on or bring in outside style", async () => {
    const mermaid = await loadMermaid();
    const directive = {
      htmlLabels: true,
      flowchart: { htmlLabels: true, curve: 'step' },
      themeCSS: '.node rect { fill: url(https://tracker.example/pixel.svg) }',
      themeVariables: { fontFamily: 'Remote', primaryColor: '#ff0000' },
      fontFamily: 'Remote',
      securityLevel: 'loose',
    };
    await mermaid.parse(`%%{init: ${JSON.stringify(directive)}}%%\nflowchart LR\n  A-->B`);
    const config = mermaid.mermaidAPI.getConfig();
    expect({
      htmlLabels: config.htmlLabels,
      flowchartHtmlLabels: config.flowchart?.htmlLabels,
      curve: config.flowchart?.curve,
      themeCSS: config.themeCSS,
      primaryColor: config.themeVariables?.primaryColor,
      fontFamily: config.fontFamily,
      securityLevel: config.securityLevel,
    }).toEqual({
      htmlLabels: false,
      flowchartHtmlLabels: false,
      curve: 'basis',
      themeCSS: undefined,
      primaryColor: expect.not.stringMatching(/ff0000/i),
      fontFamily: 'inherit',
      securityLevel: 'strict',
    });
  });
});
