// The CRT shader program and its drawing on SDL's OpenGL renderer. Every GL
// entry point is looked up by name through SDL, so the program links no GL
// loader of its own; the renderer's GL state is saved and restored around
// the one rectangle the shader draws.
#include "platform/sdl_crt_filter.h"

#include <SDL_opengl.h>

#include <array>
#include <stdexcept>
#include <string>

namespace kestrin {

namespace {

// Runs one shader pass per frame over a rectangle of the output. draw() flushes and binds the
// frame texture through SDL, builds a Program on first use or when the GL context has changed,
// then sets the uniforms and draws. Any failure on the way is kept in failure_, and later draws
// return false at once until reset() clears it. A Program belongs to the context that was current
// when it was constructed. The vertex shader takes corners from -1 to 1 and flips y, so the top
// edge (y = 1) gets uv.y = 0, the first source row.
const char* const kVertexShader = R"(#version 120
varying vec2 uv;
void main() {
    gl_Position = gl_Vertex;
    uv = vec2(gl_Vertex.x * 0.5 + 0.5, 0.5 - gl_Vertex.y * 0.5);
}
)";

// Sharpened bilinear sampling, two beam lines per source line with a
// brightness-dependent profile that fades in from two to four output rows per
// source line, and an aperture mask on every second output column.
const char* const kFragmentShader = R"(#version 120
uniform sampler2D frame;
uniform vec2 sourceSize;
uniform vec2 textureExtent;
uniform float outputHeight;
uniform float phosphor;
varying vec2 uv;
void main() {
    vec2 s = uv * sourceSize;
    vec2 c = floor(s) + 0.5;
    vec2 f = s - c;
    vec2 a = c + 4.0 * f * f * f;
    a.x = mix(a.x, s.x, mix(0.18, 0.40, phosphor));
    vec3 colour = texture2D(frame, clamp(a, vec2(0.5), sourceSize - vec2(0.5)) * textureExtent / sourceSize).rgb;
    float y = fract(2.0 * s.y - sourceSize.y / outputHeight + 0.5) - 0.5;
    float yy = y * y;
    float low = 1.0 - mix(2.6, 4.8, phosphor) * (yy - 2.05 * yy * yy);
    float high = 1.0 - mix(3.8, 7.0, phosphor) * (yy * yy - 2.8 * yy * yy * yy);
    float resolved = clamp(outputHeight / (2.0 * sourceSize.y) - 1.0, 0.0, 1.0);
    float beam = mix(1.0, mix(low, high, 0.2667 * (colour.r + colour.g + colour.b)), resolved);
    float shade = mix(0.055, 0.30, phosphor);
    float mask = 1.0 - shade * mod(floor(gl_FragCoord.x), 2.0);
    gl_FragColor = vec4(colour * beam * mask * (1.0 + 0.45 * shade + 0.04 * resolved), 1.0);
}
)";

// The cast is unchecked, so Function must match the GL signature of `name`. A null address throws,
// which draw() turns into its failure text.
template <typename Function>
Function entry(const char* name) {
    void* address = SDL_GL_GetProcAddress(name);
    if (!address) throw std::runtime_error(std::string("OpenGL is missing ") + name);
    return reinterpret_cast<Function>(address);
}

using PushAttribFn = void(APIENTRY*)(GLbitfield);
using PopAttribFn = void(APIENTRY*)();
using GetIntegervFn = void(APIENTRY*)(GLenum, GLint*);
using ViewportFn = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei);
using DisableFn = void(APIENTRY*)(GLenum);
using RectfFn = void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);

}  // namespace

class SdlCrtFilter::Program {
public:
    // Looks up the entry points without creating any GL object, so a missing one throws with
    // nothing to clean up.
    Program()
        : createShader(entry<PFNGLCREATESHADERPROC>("glCreateShader")),
          shaderSource(entry<PFNGLSHADERSOURCEPROC>("glShaderSource")),
          compileShader(entry<PFNGLCOMPILESHADERPROC>("glCompileShader")),
          getShaderiv(entry<PFNGLGETSHADERIVPROC>("glGetShaderiv")),
          getShaderInfoLog(entry<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog")),
          deleteShader(entry<PFNGLDELETESHADERPROC>("glDeleteShader")),
          createProgram(entry<PFNGLCREATEPROGRAMPROC>("glCreateProgram")),
          attachShader(entry<PFNGLATTACHSHADERPROC>("glAttachShader")),
          linkProgram(entry<PFNGLLINKPROGRAMPROC>("glLinkProgram")),
          getProgramiv(entry<PFNGLGETPROGRAMIVPROC>("glGetProgramiv")),
          getProgramInfoLog(entry<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog")),
          deleteProgram(entry<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")),
          useProgram(entry<PFNGLUSEPROGRAMPROC>("glUseProgram")),
          getUniformLocation(entry<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")),
          uniform1f(entry<PFNGLUNIFORM1FPROC>("glUniform1f")),
          uniform2f(entry<PFNGLUNIFORM2FPROC>("glUniform2f")),
          getIntegerv(entry<GetIntegervFn>("glGetIntegerv")),
          pushAttrib(entry<PushAttribFn>("glPushAttrib")),
          popAttrib(entry<PopAttribFn>("glPopAttrib")),
          viewport(entry<ViewportFn>("glViewport")),
          disable(entry<DisableFn>("glDisable")),
          rectf(entry<RectfFn>("glRectf")),
          context(SDL_GL_GetCurrentContext()) {}

    ~Program() {
        // A program of a lost or other context goes with that context.
        if (object != 0 && SDL_GL_GetCurrentContext() == context) deleteProgram(object);
    }

    // Kept apart from the constructor so that a throw here meets a complete Program, whose
    // destructor then deletes `object`. A throwing constructor would skip that destructor.
    void initialize() {
        object = createProgram();
        addShader(GL_VERTEX_SHADER, kVertexShader);
        addShader(GL_FRAGMENT_SHADER, kFragmentShader);
        linkProgram(object);
        GLint linked = GL_FALSE;
        getProgramiv(object, GL_LINK_STATUS, &linked);
        if (linked == GL_FALSE) {
            // Longer logs are cut to fit the 512 bytes; the zero fill keeps the text terminated
            // even if GL writes nothing.
            std::array<char, 512> log{};
            getProgramInfoLog(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
            throw std::runtime_error(std::string("CRT shader link failed: ") + log.data());
        }
        // The sampler `frame` is not set anywhere: after linking it holds 0, so the shader reads
        // texture unit 0.
        sourceSize = getUniformLocation(object, "sourceSize");
        textureExtent = getUniformLocation(object, "textureExtent");
        outputHeight = getUniformLocation(object, "outputHeight");
        phosphor = getUniformLocation(object, "phosphor");
    }

    void addShader(GLenum type, const char* source) {
        const GLuint shader = createShader(type);
        shaderSource(shader, 1, &source, nullptr);
        compileShader(shader);
        GLint compiled = GL_FALSE;
        getShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled == GL_FALSE) {
            std::array<char, 512> log{};
            getShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
            // Not attached yet, so nothing else would free this shader; the program object is left
            // to ~Program().
            deleteShader(shader);
            throw std::runtime_error(std::string("CRT shader compilation failed: ") + log.data());
        }
        attachShader(object, shader);
        // Stays alive while attached.
        deleteShader(shader);
    }

    PFNGLCREATESHADERPROC createShader;
    PFNGLSHADERSOURCEPROC shaderSource;
    PFNGLCOMPILESHADERPROC compileShader;
    PFNGLGETSHADERIVPROC getShaderiv;
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog;
    PFNGLDELETESHADERPROC deleteShader;
    PFNGLCREATEPROGRAMPROC createProgram;
    PFNGLATTACHSHADERPROC attachShader;
    PFNGLLINKPROGRAMPROC linkProgram;
    PFNGLGETPROGRAMIVPROC getProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog;
    PFNGLDELETEPROGRAMPROC deleteProgram;
    PFNGLUSEPROGRAMPROC useProgram;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation;
    PFNGLUNIFORM1FPROC uniform1f;
    PFNGLUNIFORM2FPROC uniform2f;
    GetIntegervFn getIntegerv;
    PushAttribFn pushAttrib;
    PopAttribFn popAttrib;
    ViewportFn viewport;
    DisableFn disable;
    RectfFn rectf;
    // Stays 0 until initialize() creates the program, which tells the destructor whether there is
    // anything to delete.
    GLuint object = 0;
    // GL gives -1 for a uniform that is not active in the linked program, and ignores values set
    // at that location.
    GLint sourceSize = -1;
    GLint textureExtent = -1;
    GLint outputHeight = -1;
    GLint phosphor = -1;
    SDL_GLContext context = nullptr;
};

// Defined here, where Program is complete, because unique_ptr needs the full type to destroy it.
SdlCrtFilter::SdlCrtFilter() = default;

SdlCrtFilter::~SdlCrtFilter() { release(); }

// Keeps failure_. The GL program is deleted only if its own context is current at this moment.
void SdlCrtFilter::release() { program_.reset(); }

void SdlCrtFilter::reset() {
    release();
    failure_.clear();
}

bool SdlCrtFilter::draw(SDL_Renderer* renderer, SDL_Texture* frame, int frameWidth, int frameHeight,
                        PictureRect picture, int outputHeight, PictureFilter filter) {
    if (!failure_.empty()) return false;
    // The renderer's name is checked only while no program exists; the shader and the texture
    // binding need SDL's desktop OpenGL renderer.
    if (!program_) {
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::string(info.name) != "opengl") {
            failure_ = "Desktop OpenGL is unavailable";
            return false;
        }
    }
    float extentX = 0;
    float extentY = 0;
    // SDL batches its drawing, so what it has queued must reach GL before the direct calls below,
    // or it would land after them.
    if (SDL_RenderFlush(renderer) != 0 || SDL_GL_BindTexture(frame, &extentX, &extentY) != 0) {
        failure_ = SDL_GetError();
        // An empty failure_ means the filter works, so a failure without SDL text still needs some
        // words.
        if (failure_.empty()) failure_ = "SDL error";
        return false;
    }
    // Unbinds on each return from here on, the failing ones included.
    struct Unbind {
        SDL_Texture* texture;
        ~Unbind() { SDL_GL_UnbindTexture(texture); }
    } unbind{frame};

    // Extents are the part of the texture the frame fills: 320 pixels in a 512-wide texture give
    // 0.625. Rectangle textures are addressed in texels instead, which gives values above 1 and
    // which sampler2D cannot read.
    if (extentX > 1.0f || extentY > 1.0f) {
        failure_ = "The OpenGL driver requires rectangle textures";
        return false;
    }
    if (!program_ || program_->context != SDL_GL_GetCurrentContext()) {
        std::unique_ptr<Program> fresh;
        try {
            fresh = std::make_unique<Program>();
            // The old program goes only after the new entry points are found. If initialize() then
            // throws, program_ is empty and `fresh` deletes its own object.
            release();
            fresh->initialize();
        } catch (const std::exception& error) {
            failure_ = error.what();
            return false;
        }
        program_ = std::move(fresh);
    }
    Program& p = *program_;
    // The attribute bits pushed below cover the enables and the viewport but not the current
    // program, so that is saved by hand for SDL's later drawing.
    GLint previous = 0;
    p.getIntegerv(GL_CURRENT_PROGRAM, &previous);
    p.pushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT);
    // OpenGL counts rows from the bottom of the output.
    p.viewport(picture.x, outputHeight - picture.y - picture.h, picture.w, picture.h);
    // A scissor left on could clip the picture, and blending could mix it with what lies beneath.
    p.disable(GL_SCISSOR_TEST);
    p.disable(GL_BLEND);
    p.useProgram(p.object);
    p.uniform2f(p.sourceSize, static_cast<GLfloat>(frameWidth), static_cast<GLfloat>(frameHeight));
    p.uniform2f(p.textureExtent, extentX, extentY);
    // The shader's outputHeight is the height of the picture, not this method's outputHeight. With
    // 200 source rows, a picture 600 high gives 600 / 400 - 1 = 0.5, so the beam lines show at
    // half strength.
    p.uniform1f(p.outputHeight, static_cast<GLfloat>(picture.h));
    p.uniform1f(p.phosphor, filter == PictureFilter::CrtPhosphor ? 1.0f : 0.0f);
    // Fills the whole viewport, since the vertex shader applies no matrix; the viewport alone
    // places the picture.
    p.rectf(-1.0f, -1.0f, 1.0f, 1.0f);
    p.useProgram(static_cast<GLuint>(previous));
    p.popAttrib();
    return true;
}

}  // namespace kestrin
