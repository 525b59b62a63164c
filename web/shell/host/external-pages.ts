// Pages outside the program that the host object opens or reports.

/** Installation page of the export engine. */
export const EXPORT_ENGINE_INSTALL_URL = 'https://pandoc.org/installing.html';

/** Download page of the local model runtime. */
export const LOCAL_AI_DOWNLOAD_URL = 'https://ollama.com/download';

/** Address of the local model runtime's model list, probed by the browser edition. */
export const LOCAL_AI_TAGS_URL = 'http://127.0.0.1:11434/api/tags';
