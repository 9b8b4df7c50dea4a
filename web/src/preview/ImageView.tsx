import { useEffect, useState } from "react";
import { TabList } from "../ui/TabList";
import type { PreviewImage } from "./preview-model";
import { IMAGE_FAILED } from "./texts";

export function ImageView({ images, altText }: { images: PreviewImage[]; altText: string }) {
  const [selected, setSelected] = useState("0");
  const image = images[Number(selected)];
  return (
    <div className="preview-image">
      {images.length > 1 && (
        <TabList
          label="Picture formats"
          idPrefix="preview-image"
          tabs={images.map((entry, index) => ({ name: String(index), label: entry.label }))}
          selected={selected}
          onSelect={setSelected}
        />
      )}
      {image ? <Picture key={selected} image={image} altText={altText} /> : <p className="preview-notice">{IMAGE_FAILED}</p>}
    </div>
  );
}

function Picture({ image, altText }: { image: PreviewImage; altText: string }) {
  const [address, setAddress] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const url = URL.createObjectURL(new Blob([image.bytes as BlobPart], { type: image.mimeType }));
    setAddress(url);
    return () => URL.revokeObjectURL(url);
  }, [image]);
  if (failed) return <p className="preview-notice">{IMAGE_FAILED}</p>;
  if (address === null) return null;
  return <img src={address} alt={altText} draggable={false} onError={() => setFailed(true)} />;
}
