// The player's settings of the page's own controls (the volume, the key help), kept between
// visits where the browser lets the page keep them, and for this visit where it does not.

export function setting(name) {
  try {
    return localStorage.getItem(`kavra.${name}`);
  } catch (error) {
    return null;
  }
}

export function keepSetting(name, value) {
  try {
    localStorage.setItem(`kavra.${name}`, value);
  } catch (error) {
    // not kept: the setting holds for this visit
  }
}
