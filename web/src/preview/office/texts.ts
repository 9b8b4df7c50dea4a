// The Office views' own texts, as users read them.
export const WORD_FAILED = "The Word preview could not be shown. You can still download the file.";
export const PICTURES_LEFT_OUT = "This file is large: it is shown here without its pictures. Download saves the whole file.";
export const SLIDES_CUT = "Only the first 300 slides are shown. Download the file to see everything.";
export const NO_SLIDES = "This presentation has no slides.";
export const SLIDE = "Slide ";
export const NOTES = "Notes: ";
export const FOOTER = "Footer on every slide: ";
