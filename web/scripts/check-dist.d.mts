export declare const CATALOGUE: ReadonlySet<string>
export declare const REQUIRED: readonly string[]
export declare function checkDist(folder: string): string[]
