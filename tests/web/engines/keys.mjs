// Keys by KeyboardEvent.code, as WebDriver names them (a character for a printing key, a
// code point of WebDriver's own for the rest). Firefox and WebKit then report the code of
// the US layout's key that gives that character.

const kNamed = {
  Space: ' ', Enter: '\uE007', Escape: '\uE00C', ShiftLeft: '\uE008', ShiftRight: '\uE050',
  ControlLeft: '\uE009', AltLeft: '\uE00A', Comma: ',', Period: '.', Slash: '/',
  Semicolon: ';', Quote: "'", BracketLeft: '[', BracketRight: ']', Minus: '-', Equal: '=',
  Backslash: '\\', Backquote: '`',
};

export function webDriverKey(code) {
  if (code in kNamed) return kNamed[code];
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return match[1].toLowerCase();
  match = /^Digit(\d)$/.exec(code);
  if (match) return match[1];
  match = /^F(\d{1,2})$/.exec(code);
  if (match && Number(match[1]) >= 1 && Number(match[1]) <= 12) {
    return String.fromCharCode(0xE031 + Number(match[1]) - 1);
  }
  throw new Error(`no WebDriver key for ${code}`);
}
