import { useEffect, useState } from "react";
import { IndexTabs } from "./IndexTabs";
import type { PreviewImage } from "./preview-model";
import { IMAGE_FAILED } from "./texts";

export function ImageView({ images, altText }: { images: PreviewImage[]; altText: string }) {
  const [index, setIndex] = useState(0);
  const image = images[index];
  return (
    <div className="preview-image">
      <IndexTabs label="Picture formats" idPrefix="preview-image" labels={images.map((entry) => entry.label)} selected={index} onSelect={setIndex}>
        {image ? <Picture key={index} image={image} altText={altText} /> : <p className="preview-notice">{IMAGE_FAILED}</p>}
      </IndexTabs>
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
