namespace Vitrine
{
    /// <summary>One captured image: BGRA pixels, rows top to bottom, <see cref="Stride"/> bytes a row.</summary>
    public sealed class Frame
    {
        /// <summary>Width in pixels.</summary>
        public int Width { get; }

        /// <summary>Height in pixels.</summary>
        public int Height { get; }

        /// <summary>Bytes from one row to the next: Width * 4, as the rows have no gap.</summary>
        public int Stride => Width * 4;

        /// <summary>The pixels, Stride * Height bytes: blue, green, red, alpha; the monitor's array, which its next Capture overwrites, unless it was opened with reuseBuffer: false.</summary>
        public byte[] Pixels { get; }

        internal Frame(int width, int height, byte[] pixels)
        {
            Width = width;
            Height = height;
            Pixels = pixels;
        }
    }

    /// <summary>A monitor's rectangle on the desktop; Right and Bottom are exclusive.</summary>
    public struct MonitorRect
    {
        /// <summary>Edges in desktop coordinates.</summary>
        public int Left, Top, Right, Bottom;

        /// <summary>Width in pixels.</summary>
        public int Width => Right - Left;

        /// <summary>Height in pixels.</summary>
        public int Height => Bottom - Top;

        /// <summary>"W x H at (L, T)".</summary>
        public override string ToString() => Width + " x " + Height + " at (" + Left + ", " + Top + ")";
    }

    /// <summary>One monitor of the adapter, as <see cref="Monitor.List"/> gives them.</summary>
    public struct MonitorInfo
    {
        /// <summary>The output's index, for <see cref="Monitor.Open"/>.</summary>
        public int Index;

        /// <summary>Its rectangle.</summary>
        public MonitorRect Rect;
    }
}
