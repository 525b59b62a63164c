// The entry page's markup around the sidebar, as tests need it: the title
// bar's controls, the sidebar with all its elements, the editor and the
// status bar. Texts are plain; the page's own catalog keys are not needed here.

export const SIDEBAR_PAGE_MARKUP = `
<header id="titlebar">
  <a id="browser-brand" href="#brand">Brindlemar</a>
  <button id="btn-sidebar" type="button" aria-controls="sidebar" aria-expanded="true">☰</button>
  <button id="btn-commands" type="button">Commands</button>
  <div id="title-text"><button id="title-name" type="button">Untitled</button></div>
</header>
<div id="app">
  <aside id="sidebar" aria-label="Files and document navigation">
    <div id="sidebar-header">
      <div id="sidebar-tabs" role="tablist">
        <button id="tab-files" type="button" role="tab">Files</button>
        <button id="tab-outline" type="button" role="tab">Outline</button>
        <button id="tab-search" type="button" role="tab">Search</button>
      </div>
      <div id="sidebar-header-actions">
        <button id="sidebar-close" type="button" aria-label="Close file panel">×</button>
        <button id="sidebar-add" type="button" aria-haspopup="menu" aria-expanded="false">＋</button>
        <div id="sidebar-add-menu" role="menu" hidden>
          <button type="button" role="menuitem" data-sidebar-action="new">New document</button>
          <button type="button" role="menuitem" data-sidebar-action="new-file">New file in this folder</button>
          <button type="button" role="menuitem" data-sidebar-action="open-file">Open Markdown…</button>
          <button type="button" role="menuitem" data-sidebar-action="open-folder">Open folder…</button>
          <hr />
          <button type="button" role="menuitem" data-sidebar-action="outline">Show outline</button>
          <button type="button" role="menuitem" data-sidebar-action="search">Search library</button>
        </div>
      </div>
    </div>
    <div id="sidebar-body">
      <section id="panel-files" role="tabpanel">
        <div id="browser-file-tools" hidden>
          <button id="browser-new-markdown" type="button">New</button>
          <button id="browser-open-markdown" type="button">Open</button>
          <button id="browser-rename-markdown" type="button">Rename</button>
          <button id="browser-show-library" type="button" hidden>Show Browser Library</button>
          <p id="browser-storage-location"></p>
          <p id="browser-storage-notice" role="status" hidden></p>
          <button id="browser-reconnect-folder" type="button" hidden>Reconnect folder…</button>
        </div>
        <div id="folder-actions">
          <button id="btn-open-folder" type="button">Open Folder…</button>
          <button id="btn-new-file" type="button" aria-label="New file">＋</button>
          <button id="btn-refresh" type="button" aria-label="Refresh folder">⟳</button>
        </div>
        <div id="native-file-actions" hidden>
          <button id="btn-rename-file" type="button">Rename</button>
          <button id="btn-trash-file" type="button">Move to Trash</button>
        </div>
        <div id="file-tree"></div>
      </section>
      <section id="panel-outline" role="tabpanel" hidden><nav id="outline"></nav></section>
      <section id="panel-search" role="tabpanel" hidden>
        <input id="workspace-search" type="search" aria-label="Search library" />
        <div id="workspace-search-meta" aria-live="polite"></div>
        <div id="workspace-search-results"></div>
      </section>
    </div>
    <div id="sidebar-resize" aria-hidden="true"></div>
  </aside>
  <div id="sidebar-backdrop" hidden aria-hidden="true"></div>
  <main id="editor-wrap"><div id="editor"><div contenteditable="true" id="editable"></div></div></main>
</div>
<footer id="statusbar"><span id="status-stats">0 words</span></footer>
`;
