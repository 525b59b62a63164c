// The language select of the sidebar and the brand links that follow the language.
import {
  INTERFACE_LOCALE_COOKIE,
  INTERFACE_LOCALES,
  bindAttribute,
  currentInterfaceLocale,
  localizedSiteUrl,
  lookupMessage,
  onLanguageChange,
  setInterfaceLanguage,
} from '../../i18n';

/** Fills `#app-language` with the six locales; a change switches the interface language. */
export function installLanguageChoice(): void {
  const select = document.getElementById('app-language') as HTMLSelectElement | null;
  if (!select) return;
  select.replaceChildren(
    ...INTERFACE_LOCALES.map((locale) => {
      const option = document.createElement('option');
      option.value = locale.id;
      option.textContent = locale.name;
      option.lang = locale.language;
      return option;
    }),
  );
  select.value = currentInterfaceLocale();
  bindAttribute(select, 'aria-label', 'language.label');
  bindAttribute(select, 'title', 'language.label');
  select.addEventListener('change', async () => {
    select.disabled = true;
    try {
      await setInterfaceLanguage(select.value);
    } catch {
      window.alert(lookupMessage('language.error'));
    } finally {
      select.value = currentInterfaceLocale();
      select.disabled = false;
    }
  });
}

/** Points the browser edition's brand and full-app links at the website in the current language. */
export function installBrandLinks(): void {
  const render = () => {
    document.getElementById('browser-brand')?.setAttribute('href', localizedSiteUrl('/'));
    document.getElementById('browser-full-app')?.setAttribute('href', localizedSiteUrl('/download/'));
  };
  render();
  onLanguageChange(render);
}

/**
 * Browser edition: remembers a chosen language for the next load, in the
 * locale cookie and in the address's `lang` parameter, which would otherwise
 * bring back the language the page was opened with.
 */
export function rememberBrowserLocale(locale: string): void {
  const secure = location.protocol === 'https:' ? '; Secure' : '';
  document.cookie = `${INTERFACE_LOCALE_COOKIE}=${encodeURIComponent(locale)}; Path=/; Max-Age=31536000; SameSite=Lax${secure}`;
  const url = new URL(location.href);
  url.searchParams.set('lang', locale);
  history.replaceState(history.state, '', url);
}
