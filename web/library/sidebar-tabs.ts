// The three views of the sidebar as a tab list with roving focus.

export type SidebarTab = 'files' | 'outline' | 'search';

const TABS: readonly SidebarTab[] = ['files', 'outline', 'search'];

export interface SidebarTabsOptions {
  tabList: HTMLElement;
  tabs: Record<SidebarTab, HTMLElement>;
  panels: Record<SidebarTab, HTMLElement>;
  searchInput: HTMLInputElement;
}

export interface SidebarTabs {
  select(tab: SidebarTab, options?: { focusSearch?: boolean }): void;
}

export function createSidebarTabs(options: SidebarTabsOptions): SidebarTabs {
  const { tabs, panels } = options;
  let selected: SidebarTab = 'files';

  function select(tab: SidebarTab, { focusSearch = true }: { focusSearch?: boolean } = {}): void {
    if (!TABS.includes(tab)) return;
    selected = tab;
    for (const name of TABS) {
      const on = name === tab;
      tabs[name].classList.toggle('active', on);
      tabs[name].setAttribute('aria-selected', String(on));
      tabs[name].tabIndex = on ? 0 : -1;
      panels[name].hidden = !on;
    }
    if (tab === 'search' && focusSearch) options.searchInput.focus();
  }

  for (const name of TABS) tabs[name].addEventListener('click', () => select(name));

  options.tabList.addEventListener('keydown', (event) => {
    const index = TABS.indexOf(selected);
    const next: Record<string, number> = {
      ArrowRight: (index + 1) % TABS.length,
      ArrowLeft: (index + TABS.length - 1) % TABS.length,
      Home: 0,
      End: TABS.length - 1,
    };
    if (!(event.key in next)) return;
    event.preventDefault();
    select(TABS[next[event.key]], { focusSearch: false });
    tabs[selected].focus();
  });

  select('files', { focusSearch: false });
  return { select };
}
