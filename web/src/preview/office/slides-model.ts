// What the slide view shows of a presentation.
export interface Slide {
  number: number;
  title: string;
  bullets: string[];
  notes: string;
}

export interface SlidesContent {
  view: "slides";
  slides: Slide[];
  /** Shown once, for files whose slides all carry the same footer; empty for uploads. */
  footer: string;
}
