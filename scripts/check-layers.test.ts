import { describe, expect, it } from 'vitest';
import { findBreaches } from './check-layers.mjs';

describe('layer check', () => {
  it.each([
    ['src/links/apply.cpp', '#include "history/store.h"\n#include "links/raw_text.h"\n#include <vector>'],
    ['src/lib/command_table.cpp', '#include "links/commands.h"\n#include "temp_workspace.h"'],
    ['src/config/generator/asset_gen.cpp', '#include "support/digest.h"'],
    ['web/library/tree-view.ts', "import { baseName } from '../core';\nimport { t } from '../i18n/bindings';"],
    ['web/shell/start/start-app.ts', "import { createSidebar } from '../../library';\nconst m = import('../../editor/controller');"],
    ['web/render/x.ts', "import fonts from '../../node_modules/katex/x.js';"],
  ])('lets %s use its own folder and lower layers', (path, text) => {
    expect(findBreaches([{ path, text }])).toEqual([]);
  });

  it.each([
    ['src/workspace/rewrite/apply.cpp', '#include "history/store.h"', 'src/workspace/rewrite/apply.cpp includes "history/store.h": src/history is above src/workspace'],
    ['src/history/store.cpp', '  # include "index/metadata.h"', 'src/history/store.cpp includes "index/metadata.h": src/index shares the layer of src/history'],
    ['src/shell/shell.h', '#include "../lib/command_call.h"', 'src/shell/shell.h includes "../lib/command_call.h": src/lib is above src/shell'],
    ['src/support/a.h', '#include "gadgets/b.h"', 'src/support/a.h includes "gadgets/b.h": src/gadgets is in no layer'],
    ['web/library/sidebar.ts', "import { createGenerationGuard } from '../shell';", `web/library/sidebar.ts imports "../shell": web/shell is above web/library`],
    ['web/core/paths.ts', "export { t } from '../i18n';", 'web/core/paths.ts imports "../i18n": web/i18n is above web/core'],
    ['web/editor/a.ts', "const m = await import('../library/tree-view');", 'web/editor/a.ts imports "../library/tree-view": web/library shares the layer of web/editor'],
    ['web/render/a.ts', "import.meta.glob<string>('../shell/*.css')", 'web/render/a.ts imports "../shell/*.css": web/shell is above web/render'],
  ])('refuses %s naming a folder not below it', (path, text, message) => {
    expect(findBreaches([{ path, text }])).toEqual([message]);
  });

  it('names a folder that was given no layer', () => {
    expect(findBreaches([{ path: 'src/gadgets/a.cpp', text: '' }])).toEqual([
      'src/gadgets/a.cpp: src/gadgets is in no layer; add it to the order in scripts/check-layers.mjs and docs/ARCHITECTURE.md',
    ]);
  });
});
