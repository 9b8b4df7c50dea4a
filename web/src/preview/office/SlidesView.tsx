import type { Slide } from "./slides-model";
import { FOOTER, NO_SLIDES, NOTES, SLIDE } from "./texts";

export function SlidesView({ slides, footer }: { slides: Slide[]; footer: string }) {
  if (slides.length === 0) return <p className="preview-notice">{NO_SLIDES}</p>;
  return (
    <div className="preview-slides">
      {footer && (
        <p>
          {FOOTER}
          {footer}
        </p>
      )}
      {slides.map((slide) => (
        <section key={slide.number} aria-label={`${SLIDE}${slide.number}`}>
          <h3>
            {SLIDE}
            {slide.number}
            {slide.title && `: ${slide.title}`}
          </h3>
          {slide.bullets.length > 0 && (
            <ul>
              {slide.bullets.map((bullet, index) => (
                <li key={index}>{bullet}</li>
              ))}
            </ul>
          )}
          {slide.notes && (
            <p className="preview-slide-notes">
              {NOTES}
              {slide.notes}
            </p>
          )}
        </section>
      ))}
    </div>
  );
}
