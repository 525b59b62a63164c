// How the style sheets are minified, the same for the program and its test pages.
import { Features } from 'lightningcss';

/**
 * Direction selectors stay as written: the minifier would otherwise turn
 * `:dir(rtl)` into a list of `:lang()` selectors, which match by the page's
 * language, never by the direction a block takes from its own text.
 */
export const cssMinifyOptions = { lightningcss: { exclude: Features.DirSelector } };
