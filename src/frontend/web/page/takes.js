// The Record control and the take it makes: while it is on, the organ keeps the play as a
// take (run_web.cpp asks takeWanted() as play ends) and hands over the take's script, WAV
// and MIDI files, which this offers as downloads beside the control, with what went wrong.

export function attachTakes({record, takes, focus}) {
  let takeUrls = [];
  record.addEventListener('click', () => {
    const on = record.getAttribute('aria-pressed') !== 'true';
    record.setAttribute('aria-pressed', on ? 'true' : 'false');
    record.textContent = on ? 'Recording' : 'Record';
    focus();
  });
  const twoDigits = (value) => String(value).padStart(2, '0');
  // `paths`: the script, WAV and MIDI files in the organ's memory file system.
  function takeMade(problems, paths, readFile) {
    for (const url of takeUrls) URL.revokeObjectURL(url);
    takeUrls = [];
    takes.replaceChildren();
    const now = new Date();
    const stamp = `${now.getFullYear()}${twoDigits(now.getMonth() + 1)}${twoDigits(now.getDate())}-` +
                  `${twoDigits(now.getHours())}${twoDigits(now.getMinutes())}${twoDigits(now.getSeconds())}`;
    const kinds = [['txt', 'text/plain'], ['wav', 'audio/wav'], ['mid', 'audio/midi']];
    const links = [];
    for (const [i, [extension, type]] of kinds.entries()) {
      let bytes;
      try {
        bytes = readFile(paths[i]);
      } catch (error) {
        continue;
      }
      const url = URL.createObjectURL(new Blob([bytes], {type}));
      takeUrls.push(url);
      const link = document.createElement('a');
      link.href = url;
      link.download = `kavra-take-${stamp}.${extension}`;
      link.textContent = extension;
      takes.append(link, ' ');
      links.push(link);
    }
    if (problems) takes.append(problems.trim());
    for (const link of links) link.click();
  }
  return {
    takeWanted: () => record.getAttribute('aria-pressed') === 'true',
    takeMade,
  };
}
