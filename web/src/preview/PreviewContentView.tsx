import { useMemo } from "react";
import { EmailView } from "./EmailView";
import { ImageView } from "./ImageView";
import { PdfView } from "./PdfView";
import type { PreviewContent } from "./preview-model";
import { SheetsView } from "./SheetsView";
import { TextView } from "./TextView";
import { SlidesView } from "./office/SlidesView";
import { WordView } from "./office/WordView";

/** The one view a prepared preview's content asks for. */
export function PreviewContentView({ content }: { content: PreviewContent }) {
  const pdfSource = useMemo(() => {
    if (content.view === "pdf") return { bytes: content.bytes };
    if (content.view === "pdf-large") return { reader: content.source };
    return null;
  }, [content]);
  switch (content.view) {
    case "pdf":
    case "pdf-large":
      return <PdfView source={pdfSource!} />;
    case "sheets":
      return <SheetsView sheets={content.sheets} />;
    case "image":
      return <ImageView images={content.images} altText={content.altText} />;
    case "email":
      return <EmailView subject={content.subject} body={content.body} date={content.date} />;
    case "text":
      return <TextView text={content.text} />;
    case "notice":
      return <p className="preview-notice">{content.message}</p>;
    case "docx":
      return <WordView bytes={content.bytes} />;
    case "slides":
      return <SlidesView slides={content.slides} footer={content.footer} />;
  }
}
