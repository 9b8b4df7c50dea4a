import appLogo from "../../assets/corvane-ai-app-logo.png";
import { useAppState } from "../app-context";

/** The company's logo and display name, as the start screens show them. */
export function BrandMark() {
  const logo = useAppState((state) => state.branding.logoDataUrl);
  const name = useAppState((state) => state.branding.appDisplayName);
  return (
    <>
      <img className="brand-logo" src={logo ?? appLogo} alt="" width={112} height={112} />
      <h1 className="brand-name">{name}</h1>
    </>
  );
}
