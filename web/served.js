// Opened from a file, the page has no origin, and the browser gives it
// neither its modules nor its font: it says so on the page, and how it is
// served, in place of the screen that would stay black. A classic script,
// which a page opened from a file still runs, after the elements it shows
// and hides.
if (location.protocol === "file:") {
  document.getElementById("unserved").hidden = false;
  for (const id of ["screen", "about"]) document.getElementById(id).hidden = true;
}
