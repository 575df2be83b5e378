// No border and no scroll bars on the body of a top-level page.
if ((document.contentType === "text/html" || document.contentType === "application/xhtml+xml") && document.body) {
    document.body.style.borderStyle = "none";
    document.body.style.overflow = "hidden";
}
